// Offline conjugation and base forms from the conjugation indexes the build makes in
// <build>/language-data (verb data from npm; the German first-name list too), over HTTP; the
// index file on its own with small indexes written by the test.

#include "language/dictionary_translator.h"
#include "language/verb_index.h"
#include "tests/server/server_fixture.h"

#include <QTest>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace tavro::server;
using namespace tavro::server::test;

// Exercises the server's offline verb conjugation and word meanings over HTTP, and the verb index
// file format directly. A single ServerFixture is built once in initTestCase from the real
// language data and shared by the data-driven tests, which post JSON to the conjugate and word
// endpoints and check the replies. The last two tests build their own small indexes with
// VerbIndexWriter in temporary directories: one checks the order of verbs sharing a form, the
// other checks that broken or missing files are reported on std::cerr and the server still
// answers. The metatype declaration lets std::string be used as a QTest data column type and with
// QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

/// Checks `reply` as the desktop program reads a conjugation: "isVerb" the JSON value true, a
/// text "infinitive", "tenses" an array of objects with a text "name" and an array of text
/// "forms". Returns an empty text when it holds, else what is wrong.
std::string shapeFault(const Json &reply)
{
    // A missing "isVerb" yields a null Json from value(), which is not boolean, so an absent
    // member and a wrongly typed one fail alike.
    if (!reply.is_object() || !reply.value("isVerb", Json()).is_boolean())
        return "isVerb is not a truth value";
    // A negative reply must be exactly {"isVerb": false}; any second member is a fault.
    if (!reply["isVerb"].get<bool>())
        return reply.size() == 1 ? "" : "a non-verb reply carries more members";
    if (!reply.value("infinitive", Json()).is_string() || !reply.value("tenses", Json()).is_array())
        return "infinitive or tenses of the wrong kind";
    for (const Json &tense : reply["tenses"]) {
        // Each member is read through value() with a null default, so a missing "name" or "forms"
        // fails the check instead of throwing.
        if (!tense.is_object() || !tense.value("name", Json()).is_string() || !tense.value("forms", Json()).is_array())
            return "a tense of the wrong shape: " + tense.dump();
        for (const Json &form : tense["forms"])
            if (!form.is_string())
                return "a form that is not text: " + form.dump();
    }
    // The empty string is the success signal; callers test fault.empty().
    return "";
}

// Assumes `reply` has already passed shapeFault with isVerb true; the const operator[] lookups are
// only safe once "tenses" and each "name" are known to exist.
std::vector<std::string> tenseNames(const Json &reply)
{
    std::vector<std::string> names;
    for (const Json &tense : reply["tenses"])
        names.push_back(tense["name"].get<std::string>());
    return names;
}

// Exact, whole-form comparison: "ich machte" matches only a form written exactly so, unlike
// showsWord, which matches single words inside a form. Same precondition as tenseNames.
bool hasForm(const Json &reply, const std::string &wanted)
{
    for (const Json &tense : reply["tenses"])
        for (const Json &form : tense["forms"])
            if (form.get<std::string>() == wanted)
                return true;
    return false;
}

/// Collects what is written to std::cerr while it lives.
class CerrCapture {
public:
    // m_text is declared before m_old, so it is constructed first, and its buffer exists when
    // std::cerr is redirected to it in this initialiser.
    CerrCapture() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
    // Restores the saved buffer so std::cerr no longer points into m_text once m_text is
    // destroyed. Call text() before the capture goes out of scope.
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    // The buffer std::cerr used before the capture, put back by the destructor.
    std::streambuf *m_old;
};

/// Whether `word` is one of the words of a form shown in `reply` ("qu'il/elle eût" has "eût").
bool showsWord(const Json &reply, const std::string &word)
{
    for (const Json &tense : reply["tenses"])
        for (const Json &form : tense["forms"]) {
            std::string text = form.get<std::string>();
            // Apostrophes and slashes become spaces so elided and alternative pronouns split off:
            // "qu'il/elle eût" becomes "qu il elle eût", and "eût" is then found as a whole word.
            for (char &c : text)
                c = c == '\'' || c == '/' ? ' ' : c;
            std::istringstream words(text);
            // Splits on whitespace; a word matches only when it equals `word` exactly, so "eû"
            // would not match "eût".
            for (std::string shown; words >> shown;)
                if (shown == word)
                    return true;
        }
    return false;
}

/// Our own list of verb forms a reader meets, 40 a language: locale, form, the infinitive its table
/// is headed by and, where the form is not itself in the table (an imperative with a pronoun), the
/// form that is.
constexpr std::string_view verbFormList = R"(de sei sein
de wusste wissen
de gedacht denken
de ging gehen
de gegangen gehen
de war sein
de hatte haben
de wurde werden
de kam kommen
de sah sehen
de gesehen sehen
de nahm nehmen
de genommen nehmen
de gab geben
de fand finden
de stand stehen
de lag liegen
de saß sitzen
de hielt halten
de ließ lassen
de lässt lassen
de musste müssen
de konnte können
de durfte dürfen
de wollte wollen
de mochte mögen
de dachte denken
de brachte bringen
de kannte kennen
de schloss schließen
de riss reißen
de aß essen
de trank trinken
de schrieb schreiben
de geschrieben schreiben
de fuhr fahren
de stieg steigen
de rief rufen
de schämte sich_schämen
de wäre sein
fr eût avoir
fr fût être
fr suis être
fr allait aller
fr souvenait se_souvenir
fr fit faire
fr dit dire
fr pris prendre
fr mis mettre
fr vu voir
fr venu venir
fr eu avoir
fr été être
fr fallait falloir
fr peut pouvoir
fr voulut vouloir
fr sut savoir
fr dût devoir
fr naquit naître
fr mourut mourir
fr vécut vivre
fr crut croire
fr connut connaître
fr parut paraître
fr écrivit écrire
fr lut lire
fr ouvrit ouvrir
fr reçut recevoir
fr tint tenir
fr prît prendre
fr vînt venir
fr aimassent aimer
fr parlât parler
fr finissait finir
fr évanouit s'évanouir
fr enfuit s'enfuir
fr irons aller
fr sera être
fr aurait avoir
fr fussent être
es hubiera haber
es cantara cantar
es hay haber
es visto ver
es tenía tener
es hizo hacer
es dijo decir
es puso poner
es pudo poder
es quiso querer
es supo saber
es vino venir
es trajo traer
es dio dar
es estuvo estar
es tuviera tener
es hiciera hacer
es dijera decir
es hecho hacer
es dicho decir
es escrito escribir
es abierto abrir
es muerto morir
es vuelto volver
es roto romper
es puesto poner
es era ser
es iba ir
es veía ver
es soy ser
es estoy estar
es voy ir
es sé saber
es quepo caber
es oigo oír
es huyó huir
es durmió dormir
es pidió pedir
es siguió seguir
es comieron comer
it fosse essere
it cantasse cantare
it visto vedere
it è essere
it sono essere
it ho avere
it ebbe avere
it fu essere
it fece fare
it disse dire
it fatto fare
it detto dire
it preso prendere
it messo mettere
it andò andare
it venne venire
it vide vedere
it stava stare
it diede dare
it seppe sapere
it volle volere
it potesse potere
it dovesse dovere
it avesse avere
it facesse fare
it dicesse dire
it andasse andare
it vado andare
it vuole volere
it può potere
it deve dovere
it esce uscire
it rimase rimanere
it nacque nascere
it morì morire
it scrisse scrivere
it lesse leggere
it pentì pentirsi
it prendilo prendere prendi
it pianse piangere
)";

// Reads the whole file as raw bytes. The binary mode keeps the bytes exactly as written, so the
// damaged-data test can alter one byte and write them back unchanged otherwise.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// QTest calls initTestCase first, then each private slot in the order it is declared, and
// cleanupTestCase last. All tests except the last two use the single server held in m_fixture.
class ServerConjugationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Destroying the fixture here shuts the shared server down before the test program exits.
    void cleanupTestCase() { m_fixture.reset(); }

    void formsAnswerTheirVerb_data();
    void formsAnswerTheirVerb();
    void wordsThatAreNoVerbs_data();
    void wordsThatAreNoVerbs();
    void meaningsUnderTheBaseForm_data();
    void meaningsUnderTheBaseForm();
    // Walks verbFormList and tolerates a few misses rather than demanding all of them.
    void atMostFourOfOurListOfVerbFormsAreMissed();
    // Builds its own tiny index, so it does not depend on the downloaded data.
    void sharedFormsPreferTheInfinitiveThenTheShorterVerb();
    // Creates a second, separate server over deliberately broken files in a temporary directory.
    void damagedOrMissingDataLeavesTheServerAnswering();

private:
    // Created only after initTestCase has found the data files; null until then.
    std::unique_ptr<ServerFixture> m_fixture;
};

void ServerConjugationTest::initTestCase()
{
    // The directory the server loads its indexes from when no override is set. The last test
    // points the server elsewhere through TAVRO_LANGUAGE_DATA.
    const auto directory = DictionaryTranslator::defaultLanguageDataDirectory();
    // German and French indexes and the German name list are required up front. QFAIL ends
    // initTestCase, so no test runs against a server lacking them instead of failing one by one.
    for (const std::string file : {"deu.conjugations", "fra.conjugations", "deu.names"})
        if (!std::filesystem::exists(directory / file))
            QFAIL(qPrintable("no " + QString::fromStdString(file) + " in " + QString::fromStdString(directory.string())
                             + "; build the target language-data (it fetches the verb data and names from npm)"));
    m_fixture = std::make_unique<ServerFixture>();
}

void ServerConjugationTest::formsAnswerTheirVerb_data()
{
    QTest::addColumn<std::string>("locale");
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("infinitive");
    QTest::addColumn<std::string>("firstTense");
    QTest::addColumn<std::string>("someForm");

    // Each row holds the word as a reader meets it, the infinitive expected in "infinitive", the
    // expected first tense name, and one full form expected somewhere in the table.
    const std::string de = "de-DE", fr = "fr-FR", it = "it-IT", es = "es-ES";
    QTest::addRow("German regular past") << de << std::string("machte") << std::string("machen") << std::string("Präsens") << std::string("ich machte");
    QTest::addRow("German strong past, perfect with sein") << de << std::string("ging") << std::string("gehen") << std::string("Präsens") << std::string("ich bin gegangen");
    QTest::addRow("German participle") << de << std::string("gegangen") << std::string("gehen") << std::string("Präsens") << std::string("er/sie/es geht");
    // Capitalised at the start of a sentence, "Ging" must still answer "gehen".
    QTest::addRow("German at the start of a sentence") << de << std::string("Ging") << std::string("gehen") << std::string("Präsens") << std::string("du gingst");
    // Only "fing" is given, so the answer must be the base verb "fangen", not "anfangen"; the next
    // row gives the whole word.
    QTest::addRow("German separable verb split off its particle") << de << std::string("fing") << std::string("fangen") << std::string("Präsens") << std::string("ich fing");
    QTest::addRow("German separable verb written whole") << de << std::string("anfing") << std::string("anfangen") << std::string("Präsens") << std::string("ich fange an");
    QTest::addRow("German reflexive verb") << de << std::string("freute") << std::string("freuen") << std::string("Präsens") << std::string("ich habe gefreut");
    QTest::addRow("German modal verb in today's spelling") << de << std::string("musste") << std::string("müssen") << std::string("Präsens") << std::string("ich muss");
    QTest::addRow("German table in today's spelling") << de << std::string("wusste") << std::string("wissen") << std::string("Präsens") << std::string("ich wusste");
    QTest::addRow("German long vowel keeps its ß") << de << std::string("weiß") << std::string("wissen") << std::string("Präsens") << std::string("ich weiß");
    QTest::addRow("German Konjunktiv I") << de << std::string("sei") << std::string("sein") << std::string("Präsens") << std::string("er/sie/es sei");
    QTest::addRow("German participle shared with a rare verb") << de << std::string("gedacht") << std::string("denken") << std::string("Präsens") << std::string("ich habe gedacht");
    // The expected infinitive carries its pronoun, "sich schämen", and the perfect uses the
    // reflexive "mich".
    QTest::addRow("German verb used only reflexively") << de << std::string("schämte") << std::string("sich schämen") << std::string("Präsens") << std::string("ich habe mich geschämt");
    QTest::addRow("German modal verb") << de << std::string("konnte") << std::string("können") << std::string("Präsens") << std::string("ich kann");
    QTest::addRow("French irregular imperfect") << fr << std::string("allions") << std::string("aller") << std::string("présent") << std::string("nous allions");
    QTest::addRow("French elision and perfect with être") << fr << std::string("allait") << std::string("aller") << std::string("présent") << std::string("je suis allé");
    QTest::addRow("French first person elided") << fr << std::string("aimait") << std::string("aimer") << std::string("présent") << std::string("j'aime");
    QTest::addRow("French form of two verbs answers être") << fr << std::string("suis") << std::string("être") << std::string("présent") << std::string("vous êtes");
    // The reply drops the pronoun from the word given: "s'appelle" answers the plain "appeler".
    QTest::addRow("French reflexive with its pronoun") << fr << std::string("s'appelle") << std::string("appeler") << std::string("présent") << std::string("qu'il/elle appelle");
    QTest::addRow("French passé simple") << fr << std::string("Fut") << std::string("être") << std::string("présent") << std::string("il/elle fut");
    QTest::addRow("French imperfect subjunctive") << fr << std::string("eût") << std::string("avoir") << std::string("présent") << std::string("qu'il/elle eût");
    QTest::addRow("French verb used only reflexively, with its pronoun") << fr << std::string("souvenait") << std::string("se souvenir") << std::string("présent") << std::string("je me souvenais");
    QTest::addRow("French verb used only reflexively, perfect with être") << fr << std::string("souvenu") << std::string("se souvenir") << std::string("présent") << std::string("nous nous sommes souvenus");
    QTest::addRow("French reflexive elided before a vowel") << fr << std::string("évanouit") << std::string("s'évanouir") << std::string("présent") << std::string("il/elle s'est évanoui");
    // "fuimos" is a form of both ir and ser; the expected answer is "ir", the shorter of the two.
    QTest::addRow("Spanish form of ir and ser answers the shorter ir") << es << std::string("fuimos") << std::string("ir") << std::string("presente") << std::string("yo voy");
    QTest::addRow("Spanish imperfect") << es << std::string("hablábamos") << std::string("hablar") << std::string("presente") << std::string("yo he hablado");
    QTest::addRow("Spanish reflexive infinitive") << es << std::string("levantarse") << std::string("levantar") << std::string("presente") << std::string("nosotros levantamos");
    QTest::addRow("Spanish imperfect subjunctive of haber") << es << std::string("hubiera") << std::string("haber") << std::string("presente") << std::string("yo hubiera");
    QTest::addRow("Spanish imperfect subjunctive") << es << std::string("cantara") << std::string("cantar") << std::string("presente") << std::string("él/ella/usted cantara");
    // The form checked is the whole text "hay (impersonal)", matched exactly by hasForm.
    QTest::addRow("Spanish impersonal hay") << es << std::string("hay") << std::string("haber") << std::string("presente") << std::string("hay (impersonal)");
    QTest::addRow("Spanish participle shared with a rare verb") << es << std::string("visto") << std::string("ver") << std::string("presente") << std::string("yo he visto");
    QTest::addRow("Italian present") << it << std::string("andiamo") << std::string("andare") << std::string("presente") << std::string("io vado");
    QTest::addRow("Italian reflexive infinitive") << it << std::string("alzarsi") << std::string("alzare") << std::string("presente") << std::string("io alzo");
    QTest::addRow("Italian auxiliary essere, its perfect with essere") << it << std::string("eravamo") << std::string("essere") << std::string("presente") << std::string("noi siamo stati");
    QTest::addRow("Italian auxiliary avere") << it << std::string("abbiamo") << std::string("avere") << std::string("presente") << std::string("io ho avuto");
    QTest::addRow("Italian passato prossimo with essere") << it << std::string("andato") << std::string("andare") << std::string("presente") << std::string("loro sono andati");
    QTest::addRow("Italian passato prossimo with avere") << it << std::string("parlavano") << std::string("parlare") << std::string("presente") << std::string("noi abbiamo parlato");
    QTest::addRow("Italian imperfect subjunctive of essere") << it << std::string("fosse") << std::string("essere") << std::string("presente") << std::string("che lui/lei fosse");
    QTest::addRow("Italian imperfect subjunctive") << it << std::string("cantasse") << std::string("cantare") << std::string("presente") << std::string("che lui/lei cantasse");
    QTest::addRow("Italian participle the data lacks") << it << std::string("visto") << std::string("vedere") << std::string("presente") << std::string("io ho visto");
    QTest::addRow("Italian verb used only reflexively, perfect with essere") << it << std::string("pentì") << std::string("pentirsi") << std::string("presente") << std::string("io mi sono pentito");
    // The pronoun suffix must be stripped: "prendilo" leads to "prendere", whose table shows "tu
    // prendi".
    QTest::addRow("Italian imperative with a pronoun") << it << std::string("prendilo") << std::string("prendere") << std::string("presente") << std::string("tu prendi");
    QTest::addRow("Italian imperative doubling the pronoun") << it << std::string("fammi") << std::string("fare") << std::string("presente") << std::string("io faccio");
    QTest::addRow("Italian infinitive with two pronouns") << it << std::string("dirglielo") << std::string("dire") << std::string("presente") << std::string("io dico");
}

// The checks run in order: HTTP 200, then the reply shape, then that it is a verb, then the
// infinitive, the first tense and one form. The shape check comes before the others because they
// read members that must exist.
void ServerConjugationTest::formsAnswerTheirVerb()
{
    QFETCH(std::string, locale);
    QFETCH(std::string, word);
    QFETCH(std::string, infinitive);
    QFETCH(std::string, firstTense);
    QFETCH(std::string, someForm);

    const Reply reply = m_fixture->post("/api/translate/conjugate", Json{{"word", word}, {"sourceLanguage", locale}});
    QCOMPARE(reply.status, 200);
    const std::string fault = shapeFault(reply.body);
    // On failure the raw reply body is printed next to the fault, so a wrong shape can be seen
    // directly.
    QVERIFY2(fault.empty(), (fault + ": " + reply.raw).c_str());
    QVERIFY2(reply.body["isVerb"].get<bool>(), reply.raw.c_str());
    QCOMPARE(reply.body["infinitive"].get<std::string>(), infinitive);
    // front() relies on at least one tense being present in the reply.
    QCOMPARE(tenseNames(reply.body).front(), firstTense);
    QVERIFY2(hasForm(reply.body, someForm), reply.raw.c_str());
}

void ServerConjugationTest::wordsThatAreNoVerbs_data()
{
    QTest::addColumn<std::string>("locale");
    QTest::addColumn<std::string>("word");

    QTest::addRow("German noun") << std::string("de-DE") << std::string("Haus");
    QTest::addRow("German noun made from an infinitive") << std::string("de-DE") << std::string("Leben");
    QTest::addRow("French noun") << std::string("fr-FR") << std::string("maison");
    QTest::addRow("unknown word") << std::string("fr-FR") << std::string("xyzzq");
    // A locale without conjugation data must give the same plain negative reply, not an error
    // status.
    QTest::addRow("language without conjugation data") << std::string("ja-JP") << std::string("gehen");
    // "amici" ends like the pronoun "ci" but must not be taken for a verb with an attached
    // pronoun.
    QTest::addRow("Italian noun ending like a pronoun") << std::string("it-IT") << std::string("amici");
}

void ServerConjugationTest::wordsThatAreNoVerbs()
{
    QFETCH(std::string, locale);
    QFETCH(std::string, word);

    const Reply reply = m_fixture->post("/api/translate/conjugate", Json{{"word", word}, {"sourceLanguage", locale}});
    QCOMPARE(reply.status, 200);
    // Comparing the dumped text requires the exact object {"isVerb": false} and nothing else.
    QCOMPARE(reply.body.dump(), Json({{"isVerb", false}}).dump());
}

void ServerConjugationTest::meaningsUnderTheBaseForm_data()
{
    QTest::addColumn<std::string>("locale");
    QTest::addColumn<std::string>("word");
    // A substring that must appear in the English meaning; the whole meaning text is not compared.
    QTest::addColumn<std::string>("expectedPart");

    QTest::addRow("German plural noun") << std::string("de-DE") << std::string("Häuser") << std::string("house");
    QTest::addRow("German strong past") << std::string("de-DE") << std::string("ging") << std::string("walk");
    QTest::addRow("French irregular imperfect") << std::string("fr-FR") << std::string("allions") << std::string("go");
    QTest::addRow("French future of an irregular verb") << std::string("fr-FR") << std::string("irons") << std::string("go");
    QTest::addRow("Spanish preterite of ir") << std::string("es-ES") << std::string("fuimos") << std::string("go");
    QTest::addRow("Spanish contraction, from Apertium's lexicon") << std::string("es-ES") << std::string("del") << std::string("of the");
    QTest::addRow("French function word FreeDict lacks") << std::string("fr-FR") << std::string("peu") << std::string("little");
    // The expected part is the note in the meaning saying the translation came through Spanish.
    QTest::addRow("French word through Spanish says so") << std::string("fr-FR") << std::string("lueur") << std::string("via Spanish");
    QTest::addRow("French inverted question, by its parts") << std::string("fr-FR") << std::string("Sait-on") << std::string("know");
    // "+ door" checks that the compound is explained part by part, with its last part translated
    // as "door".
    QTest::addRow("German compound, by its parts") << std::string("de-DE") << std::string("Wohnzimmertür") << std::string("+ door");
    QTest::addRow("German verb listed reflexive") << std::string("de-DE") << std::string("wunderte") << std::string("surprised");
    QTest::addRow("German old spelling with an ending") << std::string("de-DE") << std::string("häßliche") << std::string("ugly");
    QTest::addRow("German pronoun in the dative") << std::string("de-DE") << std::string("jedem") << std::string("(jeder)");
    QTest::addRow("German word listed only in a paired expression") << std::string("de-DE") << std::string("zwar") << std::string("it is true");
    QTest::addRow("German first name from the name list") << std::string("de-DE") << std::string("Gregor") << std::string("a man's name");
    // The genitive "Gregors" must give the base name in brackets, then a line break, then the text
    // given for the name itself.
    QTest::addRow("German genitive of a first name") << std::string("de-DE") << std::string("Gregors") << std::string("(Gregor)\na man's name");
    QTest::addRow("Italian word FreeDict lacks, through Spanish") << std::string("it-IT") << std::string("uomini") << std::string("man");
    QTest::addRow("Italian preposition joined with the article") << std::string("it-IT") << std::string("alla") << std::string("to the");
    QTest::addRow("Italian contraction before a vowel") << std::string("it-IT") << std::string("dell'") << std::string("of the");
    QTest::addRow("Italian imperative with a pronoun") << std::string("it-IT") << std::string("guardami") << std::string("look");
    QTest::addRow("Italian infinitive with two pronouns") << std::string("it-IT") << std::string("dirglielo") << std::string("say");
}

void ServerConjugationTest::meaningsUnderTheBaseForm()
{
    QFETCH(std::string, locale);
    QFETCH(std::string, word);
    QFETCH(std::string, expectedPart);

    // The same German context sentence is sent for every locale; each check looks only at the
    // meaning.
    const Json request{{"word", word}, {"context", "Ein Satz."}, {"sourceLanguage", locale}, {"targetLanguage", "English"}};
    const Reply reply = m_fixture->post("/api/translate/word", request);
    QCOMPARE(reply.status, 200);
    const std::string meaning = reply.body["meaning"].get<std::string>();
    // On failure the whole meaning is printed so the missing part can be seen.
    QVERIFY2(meaning.find(expectedPart) != std::string::npos, meaning.c_str());
}

void ServerConjugationTest::atMostFourOfOurListOfVerbFormsAreMissed()
{
    // Each row of verbFormList is "locale form infinitive [shown]". The raw string begins right
    // after its opening delimiter and ends with one newline, so getline yields no empty rows.
    std::istringstream rows{std::string(verbFormList)};
    int count = 0;
    std::string missed;
    for (std::string line; std::getline(rows, line);) {
        std::istringstream fields(line);
        std::string locale, form, infinitive, shown;
        // `shown` stays empty on three-field rows; only the Italian "prendilo" row has a fourth
        // field.
        fields >> locale >> form >> infinitive >> shown;
        // Underscores stand for spaces in the list, so "sich_schämen" is compared as "sich
        // schämen" and "se_souvenir" as "se souvenir".
        std::replace(infinitive.begin(), infinitive.end(), '_', ' ');
        ++count;
        // The row's short locale ("de", "fr", …) is sent as sourceLanguage just as it is.
        const Reply reply = m_fixture->post("/api/translate/conjugate", Json{{"word", form}, {"sourceLanguage", locale}});
        // A row counts as right only if the status is 200, the reply is a verb, the infinitive
        // matches, and the form itself, or the fourth field when given, appears as a word in the
        // table.
        const bool right = reply.status == 200 && reply.body.value("isVerb", false)
            && reply.body.value("infinitive", "") == infinitive && showsWord(reply.body, shown.empty() ? form : shown);
        if (!right)
            missed += "  " + locale + " " + form + " -> " + reply.body.value("infinitive", "(none)") + "\n";
    }
    // Pins the list at exactly 160 rows, so a row added or lost by mistake fails here.
    QCOMPARE(count, 160);
    // For example, three misses give three newlines, so right = 160 − 3 = 157, which still passes.
    const int right = count - int(std::count(missed.begin(), missed.end(), '\n'));
    qInfo("%d of %d verb forms answered with their verb and shown in its table", right, count);
    // 156 of 160 lets at most four rows miss; the printout lists each miss with the infinitive
    // that came back.
    QVERIFY2(right >= 156, ("missed:\n" + missed).c_str());
}

void ServerConjugationTest::sharedFormsPreferTheInfinitiveThenTheShorterVerb()
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/deu.conjugations";
    VerbIndexWriter writer;
    // Each verb's stored text is a small JSON object holding only its infinitive; addVerb returns
    // an id that the addForm calls use.
    const auto add = [&](const std::string &infinitive) { return writer.addVerb(infinitive, "{\"infinitive\":\"" + infinitive + "\"}"); };
    // The form "fing" is also added as a verb of its own, so it is the case where a form equals an
    // infinitive.
    const std::uint32_t anfangen = add("anfangen"), fangen = add("fangen"), fing = add("fing"), langen = add("langen");
    // The third argument is a rank. For "fing" the test expects the rank 0 entry first, then
    // fangen, then anfangen, which was added with rank 2.
    writer.addForm(anfangen, "fing", 2);
    writer.addForm(fangen, "Fing", 1);
    writer.addForm(fangen, "fing", 2); // a worse rank for the same verb is dropped
    writer.addForm(fing, "fing", 0);
    writer.addForm(langen, "lange", 1);
    // "fange" gets rank 1 for both fangen and anfangen; the expected result puts the shorter
    // "fangen" first.
    writer.addForm(fangen, "fange", 1);
    writer.addForm(anfangen, "fange", 1);
    writer.write(file);

    // The file is read back with VerbIndex; the query results come only from what was written.
    const VerbIndex index(file);
    const auto infinitives = [&](std::string_view form) {
        std::vector<std::string> out;
        for (const IndexedVerb &verb : index.verbsOf(form))
            out.emplace_back(verb.infinitive);
        return out;
    };
    // fangen appears once, though it was added under both "Fing" and "fing".
    QCOMPARE(infinitives("fing"), (std::vector<std::string>{"fing", "fangen", "anfangen"}));
    QCOMPARE(infinitives("fange"), (std::vector<std::string>{"fangen", "anfangen"}));
    QCOMPARE(infinitives("lange"), (std::vector<std::string>{"langen"}));
    // "fin" is a prefix of "fing" but gives no verbs, so only whole forms match.
    QVERIFY(infinitives("fin").empty());
    QVERIFY(infinitives("zzz").empty());
    // Four verbs were added; forms added under ids that already exist create no new verbs.
    QCOMPARE(index.verbCount(), std::size_t(4));
}

void ServerConjugationTest::damagedOrMissingDataLeavesTheServerAnswering()
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    VerbIndexWriter writer;
    // A single verb with one form makes the smallest index the writer produces. It is read back
    // once before any damage, so the throws below are caused by the damage alone.
    writer.addForm(writer.addVerb("gehen", Json{{"isVerb", true}, {"infinitive", "gehen"}, {"tenses", Json::array()}}.dump()), "ging", 1);
    writer.write(base + "deu.conjugations");
    std::string bytes = readFile(base + "deu.conjugations");
    QVERIFY(VerbIndex(base + "deu.conjugations").verbsOf("ging").size() == 1);

    // German: one byte of the text changed; French: cut short; Italian: another file; Spanish: none.
    bytes[bytes.size() - 3] ^= 0x20;
    // Writing a temporary stream flushes and closes the file at the end of the statement, before
    // the next file is written.
    std::ofstream(base + "deu.conjugations", std::ios::binary | std::ios::trunc) << bytes;
    // Half of the German bytes become the French file.
    std::ofstream(base + "fra.conjugations", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(base + "ita.conjugations", std::ios::binary) << "not an index at all, just text";
    // Each damaged file must make the VerbIndex constructor throw std::runtime_error. There is no
    // Spanish file at all.
    for (const std::string name : {"deu", "fra", "ita"})
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, VerbIndex(base + name + ".conjugations"));
    // The first-name list out of order.
    std::ofstream(base + "deu.names", std::ios::binary) << "grete\tf\ngregor\tm\n";

    // The override must be set before the second server is constructed, since that is when it
    // loads the data. It is removed straight after so it does not leak into anything that runs
    // later.
    qputenv("TAVRO_LANGUAGE_DATA", QByteArray::fromStdString(base));
    std::unique_ptr<ServerFixture> server;
    std::string log;
    {
        // The capture lives only while the server is built, so only messages from loading the data
        // are collected.
        CerrCapture capture;
        server = std::make_unique<ServerFixture>();
        log = capture.text();
    }
    qunsetenv("TAVRO_LANGUAGE_DATA");
    // One line for the conjugation indexes, one for the name list.
    QCOMPARE(std::count(log.begin(), log.end(), '\n'), 2);
    // The text after the first newline, trailing newline included, is treated as the name-list
    // line.
    const std::string conjugations = log.substr(0, log.find('\n')), names = log.substr(log.find('\n') + 1);
    for (const char *language : {"German", "French", "Italian", "Spanish"})
        QVERIFY2(conjugations.find(language) != std::string::npos, log.c_str());
    QVERIFY2(names.find("German out of order") != std::string::npos, log.c_str());

    // Italian is not queried here; German, French and Spanish must all fall back to the plain
    // negative reply with status 200.
    for (const auto &[word, locale] : {std::pair{"ging", "de-DE"}, {"allions", "fr-FR"}, {"fuimos", "es-ES"}}) {
        const Reply reply = server->post("/api/translate/conjugate", Json{{"word", word}, {"sourceLanguage", locale}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.dump(), Json({{"isVerb", false}}).dump());
    }
    // Meanings still come from the dictionaries; names are left unanswered.
    for (const auto &[word, status] : {std::pair{"Haus", 200}, {"Gregor", 404}}) {
        const Json request{{"word", word}, {"context", "Ein Satz."}, {"sourceLanguage", "de-DE"}, {"targetLanguage", "English"}};
        QCOMPARE(server->post("/api/translate/word", request).status, status);
    }
}

// Runs the test class without creating a Qt application object.
QTEST_APPLESS_MAIN(ServerConjugationTest)
#include "conjugation_test.moc"
