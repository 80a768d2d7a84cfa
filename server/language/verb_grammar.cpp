/*
 * Answers per-language verb questions from fixed word lists and spelling rules, keyed by the
 * language codes "deu", "fra", "ita" and "spa". The frequent and reflexive lists are
 * function-local static maps built on the first call, and listFor turns an unknown code into an
 * empty set, so the membership tests then answer false. The other functions only build strings:
 * rows of reflexive pronouns, the dictionary form of a reflexive infinitive, German forms respelt
 * from ß to ss, and extra Italian participles. Nothing is kept between calls except those constant
 * tables.
 */
#include "language/verb_grammar.h"

#include "common/utf8_text.h"

#include <map>
#include <set>

namespace tavro::server {

namespace {

using Words = std::set<std::string_view>;

// Looks `code` up in one of the per-language maps. The static empty set returned for an unknown
// code lives for the whole program, so returning a reference to it is valid for any code.
const Words &listFor(const std::map<std::string_view, Words> &lists, std::string_view code)
{
    static const Words none;
    const auto it = lists.find(code);
    return it == lists.end() ? none : it->second;
}

} // namespace

bool isFrequentVerb(std::string_view code, std::string_view infinitive)
{
    static const std::map<std::string_view, Words> frequent{
        {"deu", {"sein", "haben", "werden", "können", "müssen", "sagen", "machen", "geben", "kommen", "sollen",
                 "wollen", "gehen", "wissen", "sehen", "lassen", "stehen", "finden", "bleiben", "liegen",
                 "heißen", "denken", "nehmen", "tun", "dürfen", "glauben", "halten", "nennen", "mögen",
                 "zeigen", "führen", "sprechen", "bringen", "leben", "fahren", "meinen", "fragen", "kennen",
                 "gelten", "stellen", "spielen", "arbeiten", "brauchen", "folgen", "lernen", "bestehen",
                 "verstehen", "setzen", "bekommen", "beginnen", "erzählen", "versuchen", "schreiben",
                 "laufen", "erklären", "entsprechen", "sitzen", "ziehen", "scheinen", "fallen", "gehören",
                 "entstehen", "erhalten", "treffen", "suchen", "legen", "handeln", "erreichen", "tragen",
                 "schaffen", "lesen", "verlieren", "darstellen", "erkennen", "entwickeln", "reden",
                 "aussehen", "erscheinen", "bilden", "anfangen", "erwarten", "wohnen", "betreffen",
                 "warten", "vergehen", "helfen", "gewinnen", "schließen", "fühlen", "bieten", "gedenken",
                 "essen", "trinken", "schlafen", "sterben", "rufen", "vergessen", "sitzen", "stellen"}},
        {"fra", {"être", "avoir", "faire", "dire", "pouvoir", "aller", "voir", "savoir", "vouloir", "venir",
                 "falloir", "devoir", "croire", "trouver", "donner", "prendre", "parler", "aimer", "passer",
                 "mettre", "demander", "tenir", "sembler", "laisser", "rester", "penser", "entendre",
                 "regarder", "répondre", "rendre", "connaître", "paraître", "arriver", "sentir", "attendre",
                 "vivre", "chercher", "sortir", "comprendre", "porter", "entrer", "devenir", "revenir",
                 "écrire", "appeler", "tomber", "reprendre", "commencer", "suivre", "montrer", "partir",
                 "mourir", "ouvrir", "lire", "servir", "recevoir", "perdre", "souvenir", "asseoir"}},
        {"ita", {"essere", "avere", "fare", "dire", "potere", "volere", "sapere", "stare", "dovere", "vedere",
                 "andare", "venire", "dare", "parlare", "trovare", "sentire", "lasciare", "prendere", "guardare",
                 "mettere", "pensare", "passare", "credere", "portare", "parere", "tenere", "conoscere",
                 "rimanere", "chiamare", "vivere", "chiedere", "morire", "uscire", "tornare", "restare",
                 "sembrare", "capire", "leggere", "scrivere", "aspettare", "rispondere", "cercare", "entrare",
                 "perdere", "aprire", "nascere", "piacere", "correre", "cadere", "ridere", "bere", "mangiare"}},
        {"spa", {"ser", "haber", "estar", "tener", "hacer", "poder", "decir", "ir", "ver", "dar", "saber",
                 "querer", "llegar", "pasar", "deber", "poner", "parecer", "quedar", "creer", "hablar",
                 "llevar", "dejar", "seguir", "encontrar", "llamar", "venir", "pensar", "salir", "volver",
                 "tomar", "conocer", "vivir", "sentir", "tratar", "mirar", "contar", "empezar", "esperar",
                 "buscar", "existir", "entrar", "trabajar", "escribir", "perder", "producir", "ocurrir",
                 "entender", "pedir", "recibir", "recordar", "terminar", "permitir", "aparecer", "conseguir",
                 "comenzar", "servir", "sacar", "necesitar", "mantener", "resultar", "leer", "caer", "cambiar",
                 "presentar", "crear", "abrir", "considerar", "oír", "acabar", "morir", "traer", "andar"}},
    };
    // Compares exact bytes, so the infinitive must be spelt as listed, lower-case and with its
    // accents or ß. An unknown language or an unlisted infinitive gives false.
    return listFor(frequent, code).contains(infinitive);
}

bool isReflexiveOnly(std::string_view code, std::string_view infinitive)
{
    // Spanish has no entry here, so every Spanish infinitive answers false, and the Spanish tables
    // never add a reflexive pronoun.
    static const std::map<std::string_view, Words> reflexive{
        {"deu", {"schämen", "beeilen", "weigern", "sehnen", "erkälten", "bedanken", "benehmen", "ereignen",
                 "verlieben", "entschließen", "kümmern", "räuspern", "verirren", "ausruhen", "begnügen",
                 "erbarmen", "besinnen", "sträuben", "verneigen", "bemühen", "erholen", "irren"}},
        {"fra", {"souvenir", "évanouir", "enfuir", "écrier", "repentir", "efforcer", "emparer", "exclamer",
                 "méfier", "abstenir", "suicider", "soucier", "envoler", "évader", "agenouiller", "accroupir",
                 "écrouler", "obstiner", "réfugier", "blottir", "absenter", "démener", "ingénier", "insurger",
                 "prélasser", "raviser", "rebeller", "désister", "évertuer", "esclaffer", "acharner",
                 "enquérir", "vautrer", "moquer"}},
        {"ita", {"pentire", "accorgere", "vergognare", "suicidare", "impadronire", "ribellare", "imbattere",
                 "ammalare", "congratulare", "ostinare", "avvalere"}},
    };
    return listFor(reflexive, code).contains(infinitive);
}

std::array<std::string_view, 6> reflexivePronouns(std::string_view code)
{
    if (code == "deu")
        return {"mich", "dich", "sich", "uns", "euch", "sich"};
    if (code == "fra")
        return {"me", "te", "se", "nous", "vous", "se"};
    if (code == "ita")
        return {"mi", "ti", "si", "ci", "vi", "si"};
    if (code == "spa")
        return {"me", "te", "se", "nos", "os", "se"};
    // Any other code yields six empty views, so whatever is built from them gets empty pronouns.
    return {};
}

std::string reflexiveInfinitive(std::string_view code, const std::string &infinitive)
{
    if (code == "deu")
        return "sich " + infinitive;
    if (code == "fra") {
        std::size_t pos = 0;
        // The first code point of the infinitive decides: a listed vowel or h gives "s'"
        // (s'évanouir), anything else gives "se " (se souvenir).
        static const std::u32string vowels = U"aeiouyhâéèêîô";
        return (vowels.find(nextCodePoint(infinitive, pos)) != std::u32string::npos ? "s'" : "se ") + infinitive;
    }
    // The final e is replaced by si: pentire becomes pentirsi. An Italian infinitive that does not
    // end in e falls through to the last line and comes back unchanged.
    if (code == "ita" && infinitive.ends_with("e"))
        return infinitive.substr(0, infinitive.size() - 1) + "si";
    // Spanish appends se to the whole infinitive: quedar becomes quedarse.
    if (code == "spa")
        return infinitive + "se";
    return infinitive;
}

namespace {

/// The last code point of `text`, or 0.
char32_t lastCodePoint(std::string_view text)
{
    // Steps back over UTF-8 continuation bytes (bit pattern 10xxxxxx) to reach the lead byte of
    // the last code point. Text that is empty, or holds nothing but continuation bytes, ends with
    // start at 0 and yields 0.
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return 0;
    // start stops just after the lead byte, so start - 1 is where the last code point begins. For
    // a two-byte character making up the whole text, start ends at 1 and decoding begins at 0; for
    // a trailing ASCII letter, start is the size and decoding begins at the last byte.
    std::size_t pos = start - 1;
    return nextCodePoint(text, pos);
}

// Checks only the end of the text, byte by byte, against the listed vowel pairs. modernGermanForm
// uses it both on the form built so far and on the infinitive's stem.
bool endsWithDiphthong(std::string_view text)
{
    for (const std::string_view diphthong : {"ei", "ai", "au", "eu", "\xC3\xA4u", "ie"})
        if (text.ends_with(diphthong))
            return true;
    return false;
}

/// The vowel with its umlaut taken off: ä -> a, ö -> o, ü -> u.
char32_t withoutUmlaut(char32_t vowel)
{
    return vowel == U'ä' ? U'a' : vowel == U'ö' ? U'o' : vowel == U'ü' ? U'u' : vowel;
}

} // namespace

std::string modernGermanForm(const std::string &form, std::string_view infinitive)
{
    static const std::string sharpS = "\xC3\x9F";
    static const std::u32string vowels = U"aeiouäöüy";
    // Old spelling wrote ß for ss at the end of a word and before a consonant. Whether the vowel
    // before it is short follows from the infinitive: a short one before its ss (wissen, lassen,
    // essen), a long one before its ß (grüßen, stoßen, schließen), unless the form changed the
    // vowel: aß of essen is long, schloß of schließen short. Other verbs have no ß to change.
    const std::size_t ss = infinitive.find("ss");
    const std::size_t sharp = infinitive.find(sharpS);
    // An infinitive spelt with neither ss nor ß returns the form untouched, including any ß inside
    // it.
    if (ss == std::string_view::npos && sharp == std::string_view::npos)
        return form;
    // The stem runs up to the infinitive's ss, or to its ß when there is no ss, so its last code
    // point is the vowel in front: wissen gives wi and i, schließen gives schlie and e, grüßen
    // gives grü and, with the umlaut removed, u.
    const std::string_view stem = infinitive.substr(0, ss != std::string_view::npos ? ss : sharp);
    const char32_t stemVowel = withoutUmlaut(lastCodePoint(stem));
    std::string out;
    // Copies the form one byte at a time and stops only at the two bytes of ß, so other multi-byte
    // characters pass through intact.
    for (std::size_t i = 0; i < form.size();) {
        if (form.compare(i, 2, sharpS) != 0) {
            out += form[i++];
            continue;
        }
        // An ß followed by a vowel (grüße) always stays ß. At the end of the word or before a
        // consonant, the vowel in front of it decides.
        std::size_t after = i + 2;
        const bool beforeVowel = after < form.size() && vowels.find(nextCodePoint(form, after)) != std::u32string::npos;
        // The vowel just before this ß in the form, with its umlaut removed, so läßt compares a
        // with the a of lassen.
        const char32_t vowel = withoutUmlaut(lastCodePoint(out));
        bool shortVowel = false;
        // A diphthong in front (weiß, ließ) keeps ß. For an ss verb the vowel counts as short
        // unless the form has an a where the stem has another vowel: wußte of wissen has u, so
        // wusste; aß of essen has a against e, so aß stays. For an ß verb it is short when the
        // stem ends in a diphthong or the vowel changed: schloß of schließen becomes schloss,
        // while grüßt keeps u and stays grüßt.
        if (!beforeVowel && !endsWithDiphthong(out))
            shortVowel = ss != std::string_view::npos ? !(vowel == U'a' && stemVowel != U'a')
                                                      : endsWithDiphthong(stem) || vowel != stemVowel;
        out += shortVowel ? "ss" : sharpS;
        i += 2;
    }
    return out;
}

// Only vedere has extra forms, and then always four in the documented order. Every other
// infinitive gets an empty list, which italianPerfect checks before it reads entries 0 and 2.
std::vector<std::string> extraItalianParticiples(std::string_view infinitive)
{
    if (infinitive == "vedere")
        return {"visto", "vista", "visti", "viste"};
    return {};
}

} // namespace tavro::server
