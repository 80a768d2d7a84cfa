/*
 * Generates dictionary-lookup candidates for an inflected word by normalising its spelling and by
 * applying per-language lists of irregular forms and ending-replacement rules. baseFormCandidates
 * strips elision, spells out ligatures and, for German, tries ß, typed umlauts and older
 * spellings, running the irregular map and each ending rule over every such spelling.
 * verbFormCandidates prepares a tapped word for a conjugation index, including Spanish and Italian
 * attached pronouns. reflexiveInfinitives writes the reflexive form a dictionary uses. The tables
 * are function-local statics built once and then only read, and each result keeps the order of
 * generation, dropping repeats.
 */
#include "language/inflection.h"

#include "common/utf8_text.h"
#include "language/ascii_spelling.h"

#include <algorithm>
#include <map>

namespace tavro::server {

namespace {

// One ending rule: a word ending in `ending`, with at least two code points left before it, yields
// its stem followed by `replacement`. Both are UTF-8 literals and either may be empty.
struct Rule {
    const char *ending;
    const char *replacement;
};

/// Frequent irregular forms that no ending rule reaches.
const std::map<std::string_view, std::string_view> &irregular(std::string_view code)
{
    // Exact-match lookups run before the ending rules, so for "ist" the base "sein" is the first
    // candidate; besides verbs, the German map covers article, pronoun and contracted preposition
    // forms.
    static const std::map<std::string_view, std::string_view> german{
        {"bin", "sein"}, {"bist", "sein"}, {"ist", "sein"}, {"sind", "sein"}, {"seid", "sein"},
        {"war", "sein"}, {"warst", "sein"}, {"waren", "sein"}, {"wart", "sein"}, {"gewesen", "sein"},
        {"wäre", "sein"}, {"wären", "sein"}, {"hat", "haben"}, {"hast", "haben"}, {"hatte", "haben"},
        {"hatten", "haben"}, {"hätte", "haben"}, {"hätten", "haben"}, {"wird", "werden"},
        {"wirst", "werden"}, {"wurde", "werden"}, {"wurden", "werden"}, {"würde", "werden"},
        {"würden", "werden"}, {"kann", "können"}, {"konnte", "können"}, {"konnten", "können"},
        {"könnte", "können"}, {"muss", "müssen"}, {"musste", "müssen"}, {"mußte", "müssen"},
        {"will", "wollen"}, {"wollte", "wollen"}, {"soll", "sollen"}, {"sollte", "sollen"},
        {"darf", "dürfen"}, {"durfte", "dürfen"}, {"mag", "mögen"}, {"möchte", "mögen"},
        {"weiß", "wissen"}, {"wußte", "wissen"}, {"wusste", "wissen"}, {"tat", "tun"},
        {"sah", "sehen"}, {"sieht", "sehen"}, {"kam", "kommen"}, {"nahm", "nehmen"},
        {"nimmt", "nehmen"}, {"gab", "geben"}, {"gibt", "geben"}, {"stand", "stehen"},
        {"lag", "liegen"}, {"saß", "sitzen"}, {"fand", "finden"}, {"hielt", "halten"},
        {"ließ", "lassen"}, {"läßt", "lassen"}, {"lässt", "lassen"}, {"ging", "gehen"},
        {"dem", "der"}, {"den", "der"}, {"des", "der"}, {"einem", "ein"}, {"einen", "ein"},
        {"einer", "ein"}, {"eines", "ein"}, {"ihm", "er"}, {"ihn", "er"}, {"mir", "ich"},
        {"mich", "ich"}, {"dir", "du"}, {"dich", "du"}, {"uns", "wir"}, {"euch", "ihr"},
        {"im", "in"}, {"ins", "in"}, {"vom", "von"}, {"zum", "zu"}, {"zur", "zu"}, {"beim", "bei"},
        {"am", "an"}, {"ans", "an"}, {"kein", "keine"}, {"dachte", "denken"}, {"dachten", "denken"},
        {"brachte", "bringen"}, {"kannte", "kennen"}, {"rief", "rufen"}, {"lief", "laufen"},
        {"hing", "hängen"}, {"hingen", "hängen"}, {"erschrak", "erschrecken"}, {"wandte", "wenden"}};
    // The single-letter keys ("l", "d", "qu" ...) match only a word that is just that letter or
    // stem; in "l'homme" the article is already gone, because the lookup runs on the text after
    // the apostrophe.
    static const std::map<std::string_view, std::string_view> french{
        {"suis", "être"}, {"es", "être"}, {"est", "être"}, {"sommes", "être"}, {"êtes", "être"},
        {"sont", "être"}, {"était", "être"}, {"étais", "être"}, {"étaient", "être"}, {"été", "être"},
        {"fut", "être"}, {"furent", "être"}, {"sera", "être"}, {"serait", "être"}, {"soit", "être"},
        {"ai", "avoir"}, {"as", "avoir"}, {"a", "avoir"}, {"avons", "avoir"}, {"avez", "avoir"},
        {"ont", "avoir"}, {"avait", "avoir"}, {"avais", "avoir"}, {"avaient", "avoir"}, {"eut", "avoir"},
        {"eu", "avoir"}, {"aura", "avoir"}, {"aurait", "avoir"}, {"vais", "aller"}, {"vas", "aller"},
        {"va", "aller"}, {"vont", "aller"}, {"allait", "aller"}, {"ira", "aller"}, {"fait", "faire"},
        {"fais", "faire"}, {"font", "faire"}, {"faisait", "faire"}, {"fit", "faire"}, {"fera", "faire"},
        {"dit", "dire"}, {"dis", "dire"}, {"disait", "dire"}, {"peut", "pouvoir"}, {"peux", "pouvoir"},
        {"pouvait", "pouvoir"}, {"pu", "pouvoir"}, {"put", "pouvoir"}, {"veut", "vouloir"},
        {"voulait", "vouloir"}, {"voulut", "vouloir"}, {"doit", "devoir"}, {"devait", "devoir"},
        {"dû", "devoir"}, {"sait", "savoir"}, {"savait", "savoir"}, {"su", "savoir"},
        {"vit", "voir"}, {"vu", "voir"}, {"voit", "voir"}, {"voyait", "voir"}, {"prit", "prendre"},
        {"pris", "prendre"}, {"prend", "prendre"}, {"mit", "mettre"}, {"mis", "mettre"},
        {"met", "mettre"}, {"vint", "venir"}, {"vient", "venir"}, {"venu", "venir"},
        {"tient", "tenir"}, {"tint", "tenir"}, {"au", "à"}, {"aux", "à"}, {"du", "de"}, {"des", "de"},
        {"la", "le"}, {"les", "le"}, {"l", "le"}, {"d", "de"}, {"j", "je"}, {"qu", "que"}, {"n", "ne"},
        {"s", "se"}, {"c", "ce"}, {"m", "me"}, {"t", "te"}, {"cette", "ce"}, {"ces", "ce"},
        {"cet", "ce"}, {"ses", "son"}, {"sa", "son"}, {"mes", "mon"}, {"ma", "mon"},
        {"tes", "ton"}, {"ta", "ton"}, {"nos", "notre"}, {"vos", "votre"}, {"leurs", "leur"},
        {"yeux", "oeil"}, {"belle", "beau"}, {"vieille", "vieux"}, {"nouvelle", "nouveau"}};
    // WordNet lists base forms only; these are the irregular forms a story is full of.
    static const std::map<std::string_view, std::string_view> english{
        {"ate", "eat"}, {"became", "become"}, {"began", "begin"}, {"begun", "begin"}, {"bore", "bear"},
        {"born", "bear"}, {"bought", "buy"}, {"brought", "bring"}, {"built", "build"}, {"came", "come"},
        {"caught", "catch"}, {"children", "child"}, {"chose", "choose"}, {"chosen", "choose"},
        {"done", "do"}, {"drank", "drink"}, {"drew", "draw"}, {"drawn", "draw"}, {"driven", "drive"},
        {"drove", "drive"}, {"eaten", "eat"}, {"fell", "fall"}, {"fallen", "fall"}, {"feet", "foot"},
        {"felt", "feel"}, {"fled", "flee"}, {"flew", "fly"}, {"forgot", "forget"}, {"forgotten", "forget"},
        {"fought", "fight"}, {"found", "find"}, {"gave", "give"}, {"given", "give"}, {"gone", "go"},
        {"got", "get"}, {"grew", "grow"}, {"grown", "grow"}, {"heard", "hear"}, {"held", "hold"},
        {"hid", "hide"}, {"hidden", "hide"}, {"kept", "keep"}, {"knew", "know"}, {"known", "know"},
        {"laid", "lay"}, {"lain", "lie"}, {"lay", "lie"}, {"led", "lead"}, {"left", "leave"}, {"lent", "lend"},
        {"lives", "life"}, {"lost", "lose"}, {"made", "make"}, {"meant", "mean"}, {"men", "man"},
        {"met", "meet"}, {"mice", "mouse"}, {"paid", "pay"}, {"ran", "run"}, {"rang", "ring"},
        {"risen", "rise"}, {"rose", "rise"}, {"rode", "ride"}, {"said", "say"}, {"sang", "sing"},
        {"sank", "sink"}, {"sat", "sit"}, {"saw", "see"}, {"seen", "see"}, {"sent", "send"},
        {"shook", "shake"}, {"shone", "shine"}, {"shot", "shoot"}, {"slain", "slay"}, {"slept", "sleep"},
        {"slew", "slay"}, {"sold", "sell"}, {"sought", "seek"}, {"spoke", "speak"}, {"spoken", "speak"},
        {"spent", "spend"}, {"stood", "stand"}, {"stole", "steal"}, {"stolen", "steal"}, {"struck", "strike"},
        {"sung", "sing"}, {"swore", "swear"}, {"sworn", "swear"}, {"taken", "take"}, {"taught", "teach"},
        {"teeth", "tooth"}, {"thought", "think"}, {"threw", "throw"}, {"thrown", "throw"}, {"told", "tell"},
        {"took", "take"}, {"understood", "understand"}, {"went", "go"}, {"wept", "weep"}, {"women", "woman"},
        {"won", "win"}, {"wore", "wear"}, {"worn", "wear"}, {"wrote", "write"}, {"written", "write"}};
    // Languages other than deu, fra and eng get this empty map, so only their ending rules apply.
    static const std::map<std::string_view, std::string_view> none;
    if (code == "deu")
        return german;
    if (code == "fra")
        return french;
    if (code == "eng")
        return english;
    return none;
}

// The order within each list is the order of the candidates. For German "bäume" the first matching
// rule, {"e", ""}, gives "bäum" and then, through withoutUmlaut, "baum". Several endings appear
// twice with different replacements, and each pairing yields its own candidate.
const std::vector<Rule> &rules(std::string_view code)
{
    static const std::vector<Rule> german{
        // adjective and noun endings
        {"innen", "in"}, {"ern", ""}, {"en", ""}, {"em", ""}, {"em", "er"}, {"er", ""}, {"es", ""}, {"e", ""},
        {"s", ""}, {"n", ""},
        // verbs: finite forms and participles to the infinitive
        {"test", "en"}, {"ten", "en"}, {"tet", "en"}, {"te", "en"}, {"st", "en"}, {"t", "en"},
        {"et", "en"}, {"e", "en"}, {"end", "en"}, {"est", "en"}, {"ete", "en"}, {"t", "n"},
        {"st", "n"}, {"e", "n"}, {"ste", ""}, {"sten", ""}, {"ster", ""}, {"stes", ""}};
    // The final {"", "re"} has an empty ending, so it matches every word of at least two code
    // points and appends "re": "attend" -> "attendre".
    static const std::vector<Rule> french{
        {"aux", "al"}, {"eaux", "eau"}, {"s", ""}, {"x", ""}, {"es", ""}, {"e", ""}, {"ée", "é"},
        {"ées", "é"}, {"ive", "if"}, {"ives", "if"}, {"euse", "eux"}, {"euses", "eux"},
        {"elle", "el"}, {"elles", "el"}, {"enne", "en"}, {"ennes", "en"}, {"ère", "er"},
        {"ères", "er"},
        // -er verbs
        {"ait", "er"}, {"ais", "er"}, {"aient", "er"}, {"ions", "er"}, {"iez", "er"}, {"ons", "er"},
        {"ez", "er"}, {"ent", "er"}, {"é", "er"}, {"ée", "er"}, {"és", "er"}, {"ées", "er"},
        {"ant", "er"}, {"a", "er"}, {"as", "er"}, {"èrent", "er"}, {"âmes", "er"}, {"erai", "er"},
        {"eras", "er"}, {"era", "er"}, {"erons", "er"}, {"erez", "er"}, {"eront", "er"},
        {"erais", "er"}, {"erait", "er"}, {"eraient", "er"}, {"e", "er"}, {"es", "er"}, {"çait", "cer"},
        {"geait", "ger"}, {"geant", "ger"}, {"ea", "er"},
        // -ir verbs
        {"issait", "ir"}, {"issaient", "ir"}, {"issent", "ir"}, {"issant", "ir"}, {"it", "ir"},
        {"is", "ir"}, {"i", "ir"}, {"ie", "ir"}, {"irent", "ir"}, {"ira", "ir"}, {"irait", "ir"},
        // -re verbs
        {"ait", "re"}, {"aient", "re"}, {"u", "re"}, {"ue", "re"}, {"it", "re"}, {"ent", "re"},
        {"s", "re"}, {"", "re"}};
    // Some endings map to more than one infinitive class ("ía" to -er and to -ir), so both
    // candidates are produced, -er first.
    static const std::vector<Rule> spanish{
        {"es", ""}, {"s", ""}, {"a", "o"}, {"as", "o"}, {"ces", "z"}, {"aba", "ar"}, {"aban", "ar"},
        {"ó", "ar"}, {"ado", "ar"}, {"ada", "ar"}, {"ando", "ar"}, {"a", "ar"}, {"an", "ar"},
        {"o", "ar"}, {"é", "ar"}, {"ía", "er"}, {"ían", "er"}, {"ió", "er"}, {"ido", "er"},
        {"iendo", "er"}, {"e", "er"}, {"en", "er"}, {"ía", "ir"}, {"ió", "ir"}, {"ido", "ir"},
        {"e", "ir"}, {"en", "ir"}};
    // "i" maps to both "o" and "e", so "libri" gives "libro" before "libre".
    static const std::vector<Rule> italian{
        {"i", "o"}, {"e", "a"}, {"i", "e"}, {"ava", "are"}, {"avano", "are"}, {"ato", "are"},
        {"ata", "are"}, {"ando", "are"}, {"a", "are"}, {"ano", "are"}, {"ò", "are"}, {"o", "are"},
        {"eva", "ere"}, {"evano", "ere"}, {"uto", "ere"}, {"e", "ere"}, {"ono", "ere"},
        {"iva", "ire"}, {"ito", "ire"}, {"ì", "ire"}};
    static const std::vector<Rule> portuguese{
        {"s", ""}, {"es", ""}, {"ões", "ão"}, {"a", "o"}, {"as", "o"}, {"ava", "ar"},
        {"avam", "ar"}, {"ou", "ar"}, {"ado", "ar"}, {"ando", "ar"}, {"a", "ar"}, {"am", "ar"},
        {"ia", "er"}, {"eu", "er"}, {"ido", "er"}, {"e", "er"}, {"em", "er"}, {"iu", "ir"}};
    // {"ed", ""} precedes {"ed", "e"}, so "hoped" gives "hop" before "hope", and "walked" gives
    // "walk" before "walke".
    static const std::vector<Rule> english{
        {"ies", "y"}, {"es", ""}, {"s", ""}, {"ied", "y"}, {"ed", ""}, {"ed", "e"}, {"ing", ""},
        {"ing", "e"}, {"er", ""}, {"est", ""}, {"ly", ""}};
    static const std::vector<Rule> none;
    if (code == "deu") return german;
    if (code == "fra") return french;
    if (code == "spa") return spanish;
    if (code == "ita") return italian;
    if (code == "por") return portuguese;
    if (code == "eng") return english;
    return none;
}

// Replaces only one umlaut: the last ä if there is any, else the last ö, else the last ü. Each is
// two UTF-8 bytes, hence replace(at, 2). A word with both ä and ü keeps its ü.
std::string withoutUmlaut(std::string s)
{
    for (const auto &[from, to] : {std::pair{"ä", "a"}, {"ö", "o"}, {"ü", "u"}}) {
        const auto at = s.rfind(from);
        if (at != std::string::npos) {
            s.replace(at, 2, to);
            break;
        }
    }
    return s;
}

/// `word` in today's German spelling: the ß that older spelling wrote after a short vowel at the
/// end of a word or before a consonant (daß, läßt, häßlich) becomes ss; an ß before a vowel
/// follows a long one (große, Straße) and stays. "th" becomes "t" (Thür -> Tür).
std::string modernGermanSpelling(std::string_view word)
{
    // The ß test decodes the code point after it and looks it up here, so an ß before a consonant
    // or at the word's end becomes ss: "daß" -> "dass", while "große" stays. Every "th" is
    // rewritten, wherever it stands.
    static constexpr std::u32string_view vowels = U"aeiouyäöü";
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        if (word.substr(i, 2) == "\xC3\x9F") {
            std::size_t after = i + 2;
            const bool beforeVowel = after < word.size() && vowels.find(nextCodePoint(word, after)) != std::u32string_view::npos;
            out += beforeVowel ? "\xC3\x9F" : "ss";
            i += 2;
        } else if (word.substr(i, 2) == "th") {
            out += 't';
            i += 2;
        } else {
            out += word[i++];
        }
    }
    return out;
}

/// The word after an elided article or pronoun: l'homme, qu'il, s’appelle -> the second part.
std::string_view withoutElision(std::string_view word)
{
    // Tries the ASCII apostrophe, then the typographic one. Each cut keeps what follows the first
    // apostrophe of that kind, and an apostrophe at the very end is left in place, so "l'homme"
    // gives "homme" while "gibt'" is unchanged.
    for (const std::string_view apostrophe : {"'", "\xE2\x80\x99"}) {
        const auto at = word.find(apostrophe);
        if (at != std::string_view::npos && at + apostrophe.size() < word.size())
            word = word.substr(at + apostrophe.size());
    }
    return word;
}

/// Spanish stress marks that an attached pronoun adds to the verb: levantándose -> levantando.
std::string withoutStressMark(std::string text)
{
    // Removes a single mark: the last occurrence of the first accented letter found, in the order
    // á, é, í, ó, each two UTF-8 bytes long.
    for (const auto &[from, to] : {std::pair{"\xC3\xA1", "a"}, {"\xC3\xA9", "e"}, {"\xC3\xAD", "i"}, {"\xC3\xB3", "o"}}) {
        const auto at = text.rfind(from);
        if (at != std::string::npos) {
            text.replace(at, 2, to);
            break;
        }
    }
    return text;
}

} // namespace

std::vector<std::string> verbFormCandidates(std::string_view word, std::string_view code)
{
    std::vector<std::string> out;
    // Keeps the first occurrence of each non-empty candidate, so the order of the calls below is
    // the order of preference.
    const auto add = [&](std::string candidate) {
        if (!candidate.empty() && std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(std::move(candidate));
    };
    // The elided pronoun is cut off before lower-casing, so "S'appelle" gives "appelle".
    const std::string lower = toLowerUtf8(withoutElision(word));
    add(lower);
    if (code == "deu") {
        // The German verb data is spelt the old way (mußte, läßt); books of either spelling find it.
        const auto replaced = [&](std::string_view from, std::string_view to) {
            std::string out = lower;
            // Every occurrence is swapped; advancing past the replacement keeps the scan from
            // matching inside what it just wrote. "musste" gives "mußte", and "mußte" gives
            // "musste".
            for (std::size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size())
                out.replace(at, from.size(), to);
            return out;
        };
        add(replaced("ss", "\xC3\x9F"));
        add(replaced("\xC3\x9F", "ss"));
    }
    static const std::vector<std::string_view> spanishPronouns{"selo", "sela", "selos", "selas", "se", "me", "te",
                                                              "nos", "os", "lo", "la", "le", "los", "las", "les"};
    static const std::vector<std::string_view> italianPronouns{
        "si", "mi", "ti", "ci", "vi", "lo", "la", "li", "le", "ne", "gli", "glielo", "gliela", "glieli", "gliele",
        "gliene", "melo", "mela", "meli", "mele", "mene", "telo", "tela", "teli", "tele", "tene", "selo", "sela",
        "seli", "sele", "sene", "celo", "cela", "celi", "cele", "cene", "velo", "vela", "veli", "vele", "vene"};
    // Languages other than Spanish and Italian get an empty list and skip the loop.
    const auto &pronouns = code == "spa" ? spanishPronouns : code == "ita" ? italianPronouns : std::vector<std::string_view>{};
    for (const std::string_view pronoun : pronouns) {
        // Each listed pronoun that the word ends with is tried, provided at least three bytes of
        // stem remain; "dámelo" ends with "lo" and leaves the stem "dáme".
        if (!lower.ends_with(pronoun) || lower.size() < pronoun.size() + 3)
            continue;
        const std::string stem = lower.substr(0, lower.size() - pronoun.size());
        // Only after an infinitive, a gerund or an imperative-looking stem; "clase" is no "cla"+"se".
        if (code == "spa") {
            const std::string plain = withoutStressMark(stem);
            // Kept when the bare stem ends like an infinitive or a gerund, or when a stress mark
            // was removed, as in an imperative with a pronoun: "dámelo" -> "dame".
            if (plain.ends_with("r") || plain.ends_with("ndo") || plain != stem)
                add(plain);
        } else if (stem.ends_with("r")) {
            // Italian infinitives lose their final e before a pronoun, so both restorations are
            // offered: "alzarsi" gives "alzare" and "alzarre".
            add(stem + "e"); // alzar-si -> alzare
            add(stem + "re"); // por-lo -> porre, condur-lo -> condurre
        } else if (stem.ends_with("ndo")) {
            add(stem);
        }
    }
    return out;
}

std::vector<std::string> baseFormCandidates(std::string_view word, std::string_view code)
{
    std::vector<std::string> out;
    // Drops candidates shorter than two code points, the word itself and repeats. Everything below
    // goes through this, so the order of the calls is the order of the result.
    const auto add = [&](std::string candidate) {
        if (codePointCount(candidate) >= 2 && candidate != word
            && std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(std::move(candidate));
    };
    std::string folded(word);
    // Every œ, two bytes long, is replaced, and the loop ends because "oe" holds no œ.
    if (code == "fra") // the dictionaries spell the ligature out: cœur -> coeur
        for (std::size_t at; (at = folded.find("\xC5\x93")) != std::string::npos;)
            folded.replace(at, 2, "oe");
    // French and Italian elision: l'homme, d'une, qu'il -> the word after the apostrophe.
    const std::string_view base = withoutElision(folded);
    // Adds the spelling without elision or ligature when it differs from the word: "l'homme" adds
    // "homme", and "cœur" adds "coeur". `base` views `folded`, which lives until the function
    // returns.
    if (base != word)
        add(std::string(base));
    // An Italian final accent typed as a plain vowel ("puo", "citta") is more likely than an
    // ending: the word itself was not found.
    if (code == "ita")
        for (std::string &accented : accentedSpellings(base, code))
            add(std::move(accented));
    const auto &table = irregular(code);
    // Applied to the base and, in German, to each respelling, so every spelling gets the irregular
    // lookup followed by every matching rule in table order.
    const auto addGuesses = [&](std::string_view form) {
        if (const auto it = table.find(form); it != table.end())
            add(std::string(it->second));
        for (const Rule &rule : rules(code)) {
            const std::string_view ending = rule.ending;
            // The stem must keep at least two code points, so "dem" is never reduced to "d" by
            // {"em", ""}.
            if (!form.ends_with(ending) || codePointCount(form.substr(0, form.size() - ending.size())) < 2)
                continue;
            const std::string stem(form.substr(0, form.size() - ending.size()));
            add(stem + rule.replacement);
            // English doubles a final consonant before an ending: running -> run, stopped -> stop.
            if (code == "eng" && *rule.replacement == '\0' && stem.size() >= 3 && stem.back() == stem[stem.size() - 2]
                && std::string_view("aeiouls").find(stem.back()) == std::string_view::npos)
                add(stem.substr(0, stem.size() - 1));
            if (code == "deu") {
                // Each German stem also yields a form without one umlaut, for plurals such as
                // "bäume" -> "baum".
                add(withoutUmlaut(stem) + rule.replacement);
                // Participles: ge-mach-t -> machen, auf-ge-mach-t -> aufmachen.
                const auto ge = stem.find("ge");
                // The first "ge", starting within the first seven bytes and leaving more than four
                // bytes of stem, is cut out. For "gemacht", {"t", "en"} gives the stem "gemach",
                // with ge at 0 and size 6, hence "machen"; "aufgemacht" gives "aufmachen".
                if (ge != std::string::npos && ge <= 6 && stem.size() > ge + 4)
                    add(stem.substr(0, ge) + stem.substr(ge + 2) + rule.replacement);
            }
        }
    };
    if (code == "deu") {
        // Capitals have no ß: GROSS, STRASSE are groß, Straße; before the endings, which would
        // read GROSS as a plural of "gros".
        std::string sharp(base);
        // Every ss becomes ß, and the loop ends because ß holds no "ss"; this candidate is added
        // before any ending guesses.
        for (std::size_t at; (at = sharp.find("ss")) != std::string::npos;)
            sharp.replace(at, 2, "\xC3\x9F");
        if (sharp != base)
            add(sharp);
    }
    addGuesses(base);
    if (code == "deu") {
        // "gibt's", "ich's": the "es" of speech written on to the word before it.
        for (const std::string_view es : {"'s", "\xE2\x80\x99s"})
            if (word.ends_with(es))
                add(std::string(word.substr(0, word.size() - es.size())));
        // Umlauts typed as ae, oe, ue: "moeglichkeiten" -> "möglichkeiten" -> "möglichkeit".
        for (const std::string &umlauts : accentedSpellings(base, code)) {
            // Each respelling is added before its own ending guesses, so "möglichkeiten" precedes
            // "möglichkeit".
            add(umlauts);
            addGuesses(umlauts);
        }
    }
    // Spanish respellings come after all ending guesses, whereas Italian ones were added before
    // them.
    if (code == "spa")
        for (std::string &accented : accentedSpellings(base, code))
            add(std::move(accented));
    if (code == "deu") {
        // Older spellings: muß -> muss, häßliche -> hässliche -> hässlich, Thür -> Tür; the
        // endings are guessed on the modern spelling too, after those of the word as written.
        const std::string modern = modernGermanSpelling(base);
        // Only when the respelling differs: "häßliche" becomes "hässliche", and then {"e", ""}
        // gives "hässlich".
        if (modern != base) {
            add(modern);
            addGuesses(modern);
        }
        // zu-infinitives: aufzumachen -> aufmachen.
        const auto zu = base.find("zu");
        // The first "zu" must lie after at least two bytes and start within the first seven, and
        // the word must end in "en": "aufzumachen" has zu at 3, giving "auf" + "machen".
        if (zu != std::string_view::npos && zu > 1 && zu <= 6 && base.ends_with("en"))
            add(std::string(base.substr(0, zu)) + std::string(base.substr(zu + 2)));
    }
    return out;
}

std::vector<std::string> reflexiveInfinitives(std::string_view infinitive, std::string_view code)
{
    const std::string verb(infinitive);
    // An empty infinitive yields no form, whatever the language.
    if (verb.empty())
        return {};
    if (code == "deu")
        return {"sich " + verb};
    if (code == "fra") {
        static const std::u32string vowels = U"aeiouyhâéèêîô";
        std::size_t pos = 0;
        // A first code point in this set, h included, elides the pronoun: "habiller" ->
        // "s'habiller", but "laver" -> "se laver".
        const bool elided = vowels.find(nextCodePoint(verb, pos)) != std::u32string::npos;
        return {(elided ? "s'" : "se ") + verb};
    }
    if (code == "spa")
        return {verb + "se"};
    // Only Italian infinitives ending in e qualify, and the e is replaced: "alzare" -> "alzarsi".
    if (code == "ita" && verb.ends_with("e"))
        return {verb.substr(0, verb.size() - 1) + "si"};
    return {};
}

} // namespace tavro::server
