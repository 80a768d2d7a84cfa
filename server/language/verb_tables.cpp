/*
 * Turns parsed verb data, a JSON object keyed by infinitive, into VerbTable values. Each table
 * holds the tenses shown to a reader and every spelling of the verb, ranked for the index.
 * verbTables picks a builder by language code, and tablesOf walks the data object, calls that
 * builder for each entry and then re-ranks the forms with rankByFrequency. Each builder reads its
 * own language's key layout and indexes the raw strings. It composes compound tenses from fixed
 * auxiliary rows and a participle, and puts the subject pronoun before each form. For a
 * reflexive-only verb it also inserts the reflexive pronoun and rewrites the infinitive.
 * VerbTable::reply serialises a finished table.
 */
#include "language/verb_tables.h"

#include "common/utf8_text.h"
#include "language/verb_grammar.h"

#include <array>
#include <set>
#include <stdexcept>

namespace tavro::server {

namespace {

using Persons = std::array<std::string_view, 6>;

// One entry per person: first to third singular, then first to third plural. Every builder indexes
// its forms in this same order.
constexpr Persons germanPronouns{"ich", "du", "er/sie/es", "wir", "ihr", "sie/Sie"};
constexpr Persons frenchPronouns{"je", "tu", "il/elle", "nous", "vous", "ils/elles"};
constexpr Persons italianPronouns{"io", "tu", "lui/lei", "noi", "voi", "loro"};
constexpr Persons spanishPronouns{"yo", "t\xC3\xBA", "\xC3\xA9l/ella/usted", "nosotros", "vosotros",
                                  "ellos/ellas/ustedes"};

/// The text of a JSON string member, or empty text for anything else (absent, null, a number).
std::string textOf(const Json &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Returns a reference to a static null value when `object` is not an object or lacks `key`. Chains
// such as member(member(entry, "ind"), "pres") therefore never fail when a level is missing.
const Json &member(const Json &object, const char *key)
{
    static const Json nothing;
    if (!object.is_object())
        return nothing;
    const auto it = object.find(key);
    return it == object.end() ? nothing : *it;
}

/// Adds every string below `value` (nested objects and arrays) as a form of rank 1.
void addAllStrings(const Json &value, VerbTable &table)
{
    // Only leaf strings count. Numbers, booleans and nulls are skipped, and object keys are never
    // taken as forms.
    if (value.is_string()) {
        table.forms.emplace_back(value.get<std::string>(), 1);
    } else if (value.is_object() || value.is_array()) {
        for (const Json &inner : value)
            addAllStrings(inner, table);
    }
}

// --- German ---------------------------------------------------------------------------------

/// Verbs whose perfect is formed with "sein": verbs of motion and change of state. A separable
/// verb built on one of them (ankommen, abfahren) takes "sein" as well.
const std::set<std::string_view> germanSeinVerbs{
    "sein", "werden", "bleiben", "gehen", "kommen", "fahren", "laufen", "fallen", "sterben", "reisen",
    "fliegen", "steigen", "sinken", "springen", "wachsen", "geschehen", "passieren", "begegnen",
    "erscheinen", "gelingen", "misslingen", "rennen", "schleichen", "eilen", "folgen", "reiten",
    "schwimmen", "wandern", "weichen", "entstehen", "verschwinden", "ertrinken", "erwachen",
    "einschlafen", "aufwachen", "aufstehen", "gelangen", "geraten", "gleiten", "kriechen", "stürzen",
    "rutschen", "platzen", "erlöschen", "verhungern", "genesen", "gedeihen", "vergehen", "entkommen",
    "entfliehen", "fliehen", "klettern", "umziehen"};

// An exact match always takes sein. A separable verb also does when it is longer than a listed
// verb and ends in it: ankommen ends in kommen. When separable is false, only an exact match
// counts.
bool takesSein(const std::string &infinitive, bool separable)
{
    if (germanSeinVerbs.contains(infinitive))
        return true;
    if (!separable)
        return false;
    for (const std::string_view base : germanSeinVerbs)
        if (infinitive.size() > base.size() && std::string_view(infinitive).ends_with(base))
            return true;
    return false;
}

/// One German finite form: "fange" or ["fange", "an"]; nothing when absent.
struct GermanForm {
    std::string verb;
    std::string particle;
    // A form counts as absent by its verb part alone. A particle without a verb is treated as no
    // form.
    bool empty() const { return verb.empty(); }
    std::string shown() const { return particle.empty() ? verb : verb + " " + particle; }
};

// A string is a plain form and an array gives the verb and then the particle. Anything else,
// including an empty array, is an absent form.
GermanForm germanForm(const Json &value)
{
    if (value.is_string())
        return {value.get<std::string>(), {}};
    if (value.is_array() && !value.empty())
        return {textOf(value[0]), value.size() > 1 ? textOf(value[1]) : std::string()};
    return {};
}

/// The six persons of a tense object {"S": {"1": ..}, "P": {..}}.
std::array<GermanForm, 6> germanPersons(const Json &tense)
{
    // Person i reads group S for 0–2 and P for 3–5, under the key i % 3 + 1. Person 4 (ihr), for
    // example, reads P and then "2".
    std::array<GermanForm, 6> out;
    for (int i = 0; i < 6; ++i)
        out[i] = germanForm(member(member(tense, i < 3 ? "S" : "P"), std::to_string(i % 3 + 1).c_str()));
    return out;
}

// Empty forms are left out, so a tense may hold fewer than six lines. The French, Italian and
// Spanish builders later drop any tense left with none.
ConjugatedTense withPronouns(std::string name, const Persons &pronouns, const std::array<std::string, 6> &forms)
{
    ConjugatedTense tense{std::move(name), {}};
    for (int i = 0; i < 6; ++i)
        if (!forms[i].empty())
            tense.forms.push_back(std::string(pronouns[i]) + " " + forms[i]);
    return tense;
}

VerbTable germanTable(const std::string &infinitive, const Json &entry)
{
    // Every table starts with its bare infinitive at rank 0. The tenses are then appended in
    // display order.
    VerbTable table{infinitive, {}, {{infinitive, 0}}};
    // Separable only when hasPrefix is a JSON boolean set to true. A missing or non-boolean value
    // counts as not separable.
    const bool separable = member(entry, "hasPrefix").is_boolean() && entry["hasPrefix"].get<bool>();
    // The data is spelt the old way (wußte); tables show today's spelling, and both lead here.
    const auto modern = [&](const std::string &form) { return modernGermanForm(form, infinitive); };
    const bool reflexive = isReflexiveOnly("deu", infinitive);
    const auto pronouns = reflexivePronouns("deu");
    // "ich schäme mich", "ich ruhe mich aus": the reflexive pronoun before a separable particle.
    const auto withReflexive = [&](int person, const std::string &rest) {
        // For a reflexive verb the person's pronoun goes before the rest, which is the particle,
        // participle or infinitive. Otherwise the rest comes back untouched.
        return reflexive ? std::string(pronouns[person]) + (rest.empty() ? "" : " " + rest) : rest;
    };
    const auto finite = [&](const char *key, const char *name) {
        const auto persons = germanPersons(member(entry, key));
        std::array<std::string, 6> forms;
        for (int i = 0; i < 6; ++i) {
            const GermanForm &f = persons[i];
            if (f.empty())
                continue;
            const std::string verb = modern(f.verb);
            // When the rest is empty (no particle, not reflexive), this leaves a trailing space,
            // which the loop below strips.
            forms[i] = verb + " " + withReflexive(i, f.particle);
            while (forms[i].ends_with(' '))
                forms[i].pop_back();
            // In a subordinate clause the particle is written in front: "als er anfing".
            for (const std::string &spelt : {f.verb, verb}) {
                // Both the data's old spelling and the modern one are indexed. With the verb fing
                // and the particle an this adds anfing at rank 1 and fing at rank 2. When both
                // spellings agree, VerbIndexWriter::write removes the repeats.
                table.forms.emplace_back(f.particle + spelt, 1);
                if (!f.particle.empty())
                    table.forms.emplace_back(spelt, 2);
            }
        }
        table.tenses.push_back(withPronouns(name, germanPronouns, forms));
    };
    finite("PRÄ", "Präsens");
    finite("PRT", "Präteritum");

    // Only the first non-empty entry of PA2 builds the Perfekt. Without one, the tense is left out
    // altogether.
    std::string participle;
    for (const Json &p : member(entry, "PA2"))
        if (participle.empty())
            participle = modern(textOf(p));
    if (!participle.empty()) {
        table.forms.emplace_back(participle, 1);
        static const std::array<std::string, 6> haben{"habe", "hast", "hat", "haben", "habt", "haben"};
        static const std::array<std::string, 6> sein{"bin", "bist", "ist", "sind", "seid", "sind"};
        // A reflexive verb always takes haben, even when it is listed for sein: ich habe mich
        // geschämt. kommen, which is not reflexive, gives ich bin gekommen.
        const auto &auxiliary = takesSein(infinitive, separable) && !reflexive ? sein : haben;
        std::array<std::string, 6> forms;
        for (int i = 0; i < 6; ++i)
            forms[i] = auxiliary[i] + " " + withReflexive(i, participle);
        table.tenses.push_back(withPronouns("Perfekt", germanPronouns, forms));
    }
    static const std::array<std::string, 6> werden{"werde", "wirst", "wird", "werden", "werdet", "werden"};
    std::array<std::string, 6> future;
    for (int i = 0; i < 6; ++i)
        future[i] = werden[i] + " " + withReflexive(i, infinitive);
    table.tenses.push_back(withPronouns("Futur I", germanPronouns, future));
    finite("KJ1", "Konjunktiv I");
    finite("KJ2", "Konjunktiv II");
    // The participles, the imperative and EIZ are indexed without being shown as tenses: every
    // string below those keys goes in at rank 1.
    for (const char *key : {"PA1", "PA2", "EIZ", "IMP"})
        addAllStrings(member(entry, key), table);
    // The infinitive is rewritten last, so every lookup above used the bare infinitive that the
    // lists are keyed on.
    if (reflexive)
        table.infinitive = reflexiveInfinitive("deu", infinitive);
    return table;
}

// --- French ---------------------------------------------------------------------------------

/// Verbs that form the passé composé with "être" (aller, venir and their kin).
const std::set<std::string_view> frenchEtreVerbs{
    "aller", "venir", "arriver", "partir", "entrer", "sortir", "monter", "descendre", "naître", "mourir",
    "rester", "tomber", "retourner", "devenir", "revenir", "rentrer", "parvenir", "survenir",
    "intervenir", "décéder", "repartir", "ressortir", "redescendre", "retomber", "advenir", "provenir",
    "redevenir", "renaître"};

/// Words starting with an aspirated h take no elision: "je hais", not "j'hais".
const std::set<std::string_view> frenchAspiratedH{"haïr", "hurler", "heurter", "hâter", "hausser",
                                                  "hanter", "hisser", "hacher", "harceler", "hocher"};

// Elides before a listed vowel, accented ones included, or before an h that is not aspirated. The
// first code point is lower-cased first. Empty text never elides.
bool elides(std::string_view next, bool aspirated)
{
    if (next.empty())
        return false;
    std::size_t pos = 0;
    const char32_t first = toLowerCodePoint(nextCodePoint(next, pos));
    static const std::u32string vowels = U"aeiouyàâäéèêëîïôöûùü";
    return vowels.find(first) != std::u32string::npos || (first == U'h' && !aspirated);
}

/// "je" + "aime" -> "j'aime"; "que il" -> "qu'il/elle" is handled by the pronoun text itself.
std::string frenchWithPronoun(std::string_view pronoun, const std::string &form, bool aspirated, bool subjunctive)
{
    // Only je elides, and the other pronoun strings are used whole. Subjunctive lines get que, or
    // qu' before a pronoun starting with il or elle: "qu'il/elle aime", "que nous aimions".
    std::string p(pronoun);
    if (p == "je" && elides(form, aspirated))
        p = "j'";
    else
        p += ' ';
    if (!subjunctive)
        return p + form;
    const bool vowel = p.starts_with("il") || p.starts_with("elle");
    return (vowel ? "qu'" : "que ") + p + form;
}

ConjugatedTense frenchTense(const char *name, const std::vector<std::string> &forms, bool aspirated,
                            bool subjunctive = false)
{
    ConjugatedTense tense{name, {}};
    // The position in forms is the person. At most six entries are read, and empty ones, such as a
    // form marked NA, are skipped.
    for (std::size_t i = 0; i < forms.size() && i < 6; ++i)
        if (!forms[i].empty())
            tense.forms.push_back(frenchWithPronoun(frenchPronouns[i], forms[i], aspirated, subjunctive));
    return tense;
}

// NA becomes empty text rather than being removed, so later entries keep their person positions.
std::vector<std::string> frenchForms(const Json &list)
{
    std::vector<std::string> out;
    for (const Json &f : list) {
        std::string text = textOf(f);
        out.push_back(text == "NA" ? std::string() : std::move(text));
    }
    return out;
}

/// The forms of a verb used only with its pronoun: "me souviens", "m'évanouis", "s'est souvenu".
std::vector<std::string> withFrenchReflexive(std::vector<std::string> forms, bool aspirated)
{
    const auto pronouns = reflexivePronouns("fra");
    for (std::size_t i = 0; i < forms.size() && i < 6; ++i) {
        if (forms[i].empty())
            continue;
        const std::string_view pronoun = pronouns[i];
        // Only the two-letter pronouns me, te and se elide. nous and vous never do: me with
        // évanouis gives m'évanouis, while nous évanouissons stays apart.
        const bool elided = pronoun.size() == 2 && elides(forms[i], aspirated);
        forms[i] = elided ? std::string(pronoun.substr(0, 1)) + "'" + forms[i] : std::string(pronoun) + " " + forms[i];
    }
    return forms;
}

VerbTable frenchTable(const std::string &infinitive, const Json &entry)
{
    VerbTable table{infinitive, {}, {{infinitive, 0}}};
    const bool aspirated = frenchAspiratedH.contains(infinitive);
    const bool reflexive = isReflexiveOnly("fra", infinitive);
    // Every list under every key is indexed at rank 1, before any reflexive pronoun is added, so a
    // lookup of the bare form (souviens) finds the verb.
    for (const auto &[key, list] : entry.items())
        for (const std::string &f : frenchForms(list))
            if (!f.empty())
                table.forms.emplace_back(f, 1);
    const auto forms = [&](const char *key) {
        std::vector<std::string> list = frenchForms(member(entry, key));
        return reflexive ? withFrenchReflexive(std::move(list), aspirated) : list;
    };
    table.tenses.push_back(frenchTense("présent", forms("P"), aspirated));
    table.tenses.push_back(frenchTense("imparfait", forms("I"), aspirated));
    // K holds the participles. The first one serves avoir and the singular with être, and a second
    // one, if present, serves the plural persons with être.
    const std::vector<std::string> participles = frenchForms(member(entry, "K"));
    if (!participles.empty() && !participles[0].empty()) {
        // A verb used only with its pronoun forms its passé composé with être: je me suis souvenu.
        const bool etre = frenchEtreVerbs.contains(infinitive) || reflexive;
        static const std::vector<std::string> avoir{"ai", "as", "a", "avons", "avez", "ont"};
        static const std::vector<std::string> etreForms{"suis", "es", "est", "sommes", "êtes", "sont"};
        const std::vector<std::string> present = frenchForms(member(entry, "P"));
        std::vector<std::string> forms;
        // A person is blanked only when the present list has all six entries and that one is
        // empty. A shorter or missing present list never blanks a person.
        for (std::size_t i = 0; i < 6; ++i) {
            // Impersonal verbs (falloir, pleuvoir) have only the third person singular.
            if (present.size() == 6 && present[i].empty())
                forms.emplace_back();
            else if (etre)
                forms.push_back(etreForms[i] + " " + (i >= 3 && participles.size() > 1 ? participles[1] : participles[0]));
            else
                forms.push_back(avoir[i] + " " + participles[0]);
        }
        // aspirated is false here because these forms now begin with an auxiliary, never with an
        // h: suis becomes me suis, es becomes t'es, est becomes s'est.
        table.tenses.push_back(frenchTense("passé composé", reflexive ? withFrenchReflexive(forms, false) : forms, aspirated));
    }
    table.tenses.push_back(frenchTense("passé simple", forms("J"), aspirated));
    table.tenses.push_back(frenchTense("futur simple", forms("F"), aspirated));
    table.tenses.push_back(frenchTense("conditionnel présent", forms("C"), aspirated));
    table.tenses.push_back(frenchTense("subjonctif présent", forms("S"), aspirated, true));
    table.tenses.push_back(frenchTense("subjonctif imparfait", forms("T"), aspirated, true));
    // Tenses whose data was missing or entirely NA are dropped, so the reply lists only tenses
    // that have at least one line.
    std::erase_if(table.tenses, [](const ConjugatedTense &t) { return t.forms.empty(); });
    if (reflexive)
        table.infinitive = reflexiveInfinitive("fra", infinitive);
    return table;
}

// --- Italian --------------------------------------------------------------------------------

ConjugatedTense italianTense(const char *name, const Json &persons, bool subjunctive = false)
{
    // Person keys S1–S3, then P1–P3. A missing key gives empty text, and withPronouns then leaves
    // that person out.
    static const std::array<const char *, 6> keys{"S1", "S2", "S3", "P1", "P2", "P3"};
    std::array<std::string, 6> forms;
    for (int i = 0; i < 6; ++i)
        forms[i] = textOf(member(persons, keys[i]));
    ConjugatedTense tense = withPronouns(name, italianPronouns, forms);
    // che goes before the subject pronoun: che io parli.
    if (subjunctive)
        for (std::string &f : tense.forms)
            f = "che " + f;
    return tense;
}

/// Verbs whose passato prossimo is formed with "essere": verbs of motion and change of state and
/// a few of being and seeming. Reflexive verbs take it too, but the data lists none as such.
const std::set<std::string_view> italianEssereVerbs{
    "essere", "stare", "andare", "venire", "arrivare", "partire", "entrare", "uscire", "tornare",
    "ritornare", "rimanere", "restare", "diventare", "divenire", "nascere", "morire", "cadere",
    "salire", "scendere", "succedere", "accadere", "capitare", "piacere", "dispiacere", "sembrare",
    "parere", "bastare", "riuscire", "apparire", "comparire", "scomparire", "sparire", "crescere",
    "fuggire", "giungere", "costare", "durare", "mancare", "dipendere", "esistere", "invecchiare",
    "dimagrire", "ingrassare", "impazzire", "svenire", "annegare", "scappare", "rientrare",
    "ripartire", "sorgere", "emergere", "evadere", "occorrere", "servire", "guarire"};

/// "io sono andato", "noi siamo andati": the participle agrees with the subject after essere.
ConjugatedTense italianPerfect(const std::string &infinitive, const Json &entry, bool reflexive)
{
    // Participles come from part.past, under S and P. For vedere the extra list takes their place,
    // so visto and visti are shown instead of the data's own.
    const Json &past = member(member(entry, "part"), "past");
    const std::vector<std::string> extra = extraItalianParticiples(infinitive);
    const std::string singular = extra.empty() ? textOf(member(past, "S")) : extra[0];
    // Without a singular participle the tense is empty, and italianTable drops it later.
    if (singular.empty())
        return {"passato prossimo", {}};
    const bool essere = italianEssereVerbs.contains(infinitive) || reflexive;
    const std::string pastPlural = extra.empty() ? textOf(member(past, "P")) : extra[2];
    // The plural participle is used only with essere, where it agrees with the subject. With avere
    // every person keeps the singular (abbiamo parlato).
    const std::string plural = essere && !pastPlural.empty() ? pastPlural : singular;
    static const std::array<std::string, 6> avere{"ho", "hai", "ha", "abbiamo", "avete", "hanno"};
    static const std::array<std::string, 6> essereForms{"sono", "sei", "\xC3\xA8", "siamo", "siete", "sono"};
    std::array<std::string, 6> forms;
    const auto pronouns = reflexivePronouns("ita");
    // The reflexive pronoun goes before the auxiliary (mi sono pentito), and withPronouns then
    // puts the subject in front: io mi sono pentito. This tense does not pass through the tense
    // lambda, so it gets no second pronoun.
    for (int i = 0; i < 6; ++i)
        forms[i] = (reflexive ? std::string(pronouns[i]) + " " : "") + (essere ? essereForms[i] : avere[i]) + " "
            + (i < 3 ? singular : plural);
    return withPronouns("passato prossimo", italianPronouns, forms);
}

VerbTable italianTable(const std::string &infinitive, const Json &entry)
{
    VerbTable table{infinitive, {}, {{infinitive, 0}}};
    // The whole entry is indexed at rank 1, whatever its keys, together with the extra participles
    // the data lacks.
    addAllStrings(entry, table);
    for (const std::string &participle : extraItalianParticiples(infinitive))
        table.forms.emplace_back(participle, 1);
    const bool reflexive = isReflexiveOnly("ita", infinitive);
    const auto tense = [&](const char *name, const Json &persons, bool subjunctive = false) {
        ConjugatedTense shown = italianTense(name, persons, subjunctive);
        // "io mi pento", "che io mi penta": the pronoun of a verb used only with it.
        if (reflexive)
            for (std::size_t i = 0, person = 0; i < shown.forms.size() && person < 6; ++i, ++person) {
                std::string &form = shown.forms[i];
                const std::size_t at = form.find(' ', subjunctive ? form.find(' ') + 1 : 0);
                form.insert(at + 1, std::string(reflexivePronouns("ita")[person]) + " ");
            }
        table.tenses.push_back(std::move(shown));
    };
    const Json &indicative = member(entry, "ind");
    tense("presente", member(indicative, "pres"));
    // The passato prossimo is built on its own and pushed second, which fixes its place in the
    // list of tenses.
    table.tenses.push_back(italianPerfect(infinitive, entry, reflexive));
    tense("imperfetto", member(indicative, "impf"));
    tense("passato remoto", member(indicative, "past"));
    tense("futuro semplice", member(indicative, "fut"));
    tense("condizionale presente", member(member(entry, "cond"), "pres"));
    tense("congiuntivo presente", member(member(entry, "sub"), "pres"), true);
    tense("congiuntivo imperfetto", member(member(entry, "sub"), "impf"), true);
    std::erase_if(table.tenses, [](const ConjugatedTense &t) { return t.forms.empty(); });
    if (reflexive)
        table.infinitive = reflexiveInfinitive("ita", infinitive);
    return table;
}

// --- Spanish --------------------------------------------------------------------------------

VerbTable spanishTable(const std::string &infinitive, const Json &entry)
{
    // No reflexive handling here; isReflexiveOnly has no Spanish list either.
    VerbTable table{infinitive, {}, {{infinitive, 0}}};
    addAllStrings(entry, table);
    const auto sixForms = [&](const char *key) {
        std::array<std::string, 6> forms;
        const Json &list = member(entry, key);
        // Only arrays are read, and at most six entries. A shorter list leaves the later persons
        // empty, and withPronouns then omits them.
        for (std::size_t i = 0; i < 6 && list.is_array() && i < list.size(); ++i)
            forms[i] = textOf(list[i]);
        return forms;
    };
    const auto tense = [&](const char *name, const std::array<std::string, 6> &forms) {
        table.tenses.push_back(withPronouns(name, spanishPronouns, forms));
    };
    ConjugatedTense present = withPronouns("presente", spanishPronouns, sixForms("pri"));
    // haber's impersonal present, "there is / there are", which the generator does not make.
    if (infinitive == "haber") {
        // Added as a seventh line of the present, and hay is also indexed at rank 1 for haber.
        present.forms.push_back("hay (impersonal)");
        table.forms.emplace_back("hay", 1);
    }
    table.tenses.push_back(std::move(present));
    tense("pretérito imperfecto", sixForms("pii"));
    tense("pretérito indefinido", sixForms("ifi"));
    const Json &participles = member(entry, "pp");
    // The first entry of pp is the participle. The pretérito perfecto is built only when it is
    // non-empty.
    const std::string participle = participles.is_array() && !participles.empty() ? textOf(participles[0]) : "";
    if (!participle.empty()) {
        static const std::array<std::string, 6> haber{"he", "has", "ha", "hemos", "habéis", "han"};
        std::array<std::string, 6> forms;
        for (int i = 0; i < 6; ++i)
            forms[i] = haber[i] + " " + participle;
        tense("pretérito perfecto", forms);
    }
    tense("futuro", sixForms("fti"));
    tense("condicional", sixForms("cni"));
    tense("presente de subjuntivo", sixForms("prs"));
    tense("pretérito imperfecto de subjuntivo", sixForms("pis"));
    std::erase_if(table.tenses, [](const ConjugatedTense &t) { return t.forms.empty(); });
    return table;
}

/// The tables rank a verb's forms 0 (the infinitive), 1 (another form) or 2 (a separable verb's
/// form without its particle); the index ranks a frequent verb's forms before a rarer verb's.
void rankByFrequency(VerbTable &table, std::string_view code, const std::string &infinitive)
{
    // Rank 0 stays 0, a frequent verb keeps rank 1, and every other rank moves up one. A shared
    // form at rank 1 thus ranks 1 for a frequent verb and 2 for a rarer one, so the index answers
    // the frequent verb first. A form without its particle always ends at 3, below any full form.
    const bool frequent = isFrequentVerb(code, infinitive);
    for (auto &[form, rank] : table.forms)
        rank = rank == 0 ? 0 : rank == 1 && frequent ? 1 : rank + 1;
}

template <typename MakeTable>
std::vector<VerbTable> tablesOf(const Json &data, std::string_view code, MakeTable make)
{
    // The top level must be an object keyed by infinitive. Entries that are not objects, or that
    // have an empty key, are skipped without error, so the result may hold fewer tables than the
    // data has members.
    if (!data.is_object())
        throw std::runtime_error("the verb data is not a JSON object");
    std::vector<VerbTable> out;
    out.reserve(data.size());
    for (const auto &[infinitive, entry] : data.items()) {
        if (!entry.is_object() || infinitive.empty())
            continue;
        out.push_back(make(infinitive, entry));
        // Ranking runs after the builder, so every builder works with the plain 0, 1 and 2 ranks.
        rankByFrequency(out.back(), code, infinitive);
    }
    return out;
}

} // namespace

// Builds {"isVerb": true, "infinitive": ..., "tenses": [{"name": ..., "forms": [...]}, ...]} with
// the tenses in table order. For a reflexive verb, infinitive already holds the dictionary form.
Json VerbTable::reply() const
{
    Json tensesJson = Json::array();
    for (const ConjugatedTense &t : tenses)
        tensesJson.push_back(Json{{"name", t.name}, {"forms", t.forms}});
    Json out;
    out["isVerb"] = true;
    out["infinitive"] = infinitive;
    out["tenses"] = std::move(tensesJson);
    return out;
}

std::vector<VerbTable> germanVerbTables(const Json &data) { return tablesOf(data, "deu", germanTable); }
std::vector<VerbTable> frenchVerbTables(const Json &data) { return tablesOf(data, "fra", frenchTable); }
std::vector<VerbTable> italianVerbTables(const Json &data) { return tablesOf(data, "ita", italianTable); }
std::vector<VerbTable> spanishVerbTables(const Json &data) { return tablesOf(data, "spa", spanishTable); }

// Uses the same language codes as the grammar lists. Any other code throws invalid_argument naming
// that code.
std::vector<VerbTable> verbTables(std::string_view code, const Json &data)
{
    if (code == "deu") return germanVerbTables(data);
    if (code == "fra") return frenchVerbTables(data);
    if (code == "ita") return italianVerbTables(data);
    if (code == "spa") return spanishVerbTables(data);
    throw std::invalid_argument("no verb data format for the language \"" + std::string(code) + "\"");
}

} // namespace tavro::server
