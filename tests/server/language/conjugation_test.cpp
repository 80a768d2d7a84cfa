// Offline conjugation and base forms from the conjugation indexes the build makes in
// <build>/language-data (verb data from npm; the German first-name list too), over HTTP; the
// index file on its own with small indexes written by the test.

#include "language/dictionary_translator.h"
#include "language/verb_index.h"
#include "tests/server/server_fixture.h"

#include <QTest>

#include <fstream>
#include <iostream>
#include <sstream>

using namespace tavro::server;
using namespace tavro::server::test;

Q_DECLARE_METATYPE(std::string)

namespace {

/// Checks `reply` as the desktop program reads a conjugation: "isVerb" the JSON value true, a
/// text "infinitive", "tenses" an array of objects with a text "name" and an array of text
/// "forms". Returns an empty text when it holds, else what is wrong.
std::string shapeFault(const Json &reply)
{
    if (!reply.is_object() || !reply.value("isVerb", Json()).is_boolean())
        return "isVerb is not a truth value";
    if (!reply["isVerb"].get<bool>())
        return reply.size() == 1 ? "" : "a non-verb reply carries more members";
    if (!reply.value("infinitive", Json()).is_string() || !reply.value("tenses", Json()).is_array())
        return "infinitive or tenses of the wrong kind";
    for (const Json &tense : reply["tenses"]) {
        if (!tense.is_object() || !tense.value("name", Json()).is_string() || !tense.value("forms", Json()).is_array())
            return "a tense of the wrong shape: " + tense.dump();
        for (const Json &form : tense["forms"])
            if (!form.is_string())
                return "a form that is not text: " + form.dump();
    }
    return "";
}

std::vector<std::string> tenseNames(const Json &reply)
{
    std::vector<std::string> names;
    for (const Json &tense : reply["tenses"])
        names.push_back(tense["name"].get<std::string>());
    return names;
}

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
    CerrCapture() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf *m_old;
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

class ServerConjugationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.reset(); }

    void formsAnswerTheirVerb_data();
    void formsAnswerTheirVerb();
    void wordsThatAreNoVerbs_data();
    void wordsThatAreNoVerbs();
    void meaningsUnderTheBaseForm_data();
    void meaningsUnderTheBaseForm();
    void sharedFormsPreferTheInfinitiveThenTheShorterVerb();
    void damagedOrMissingDataLeavesTheServerAnswering();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void ServerConjugationTest::initTestCase()
{
    const auto directory = DictionaryTranslator::defaultLanguageDataDirectory();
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

    const std::string de = "de-DE", fr = "fr-FR", it = "it-IT", es = "es-ES";
    QTest::addRow("German regular past") << de << std::string("machte") << std::string("machen") << std::string("Präsens") << std::string("ich machte");
    QTest::addRow("German strong past, perfect with sein") << de << std::string("ging") << std::string("gehen") << std::string("Präsens") << std::string("ich bin gegangen");
    QTest::addRow("German participle") << de << std::string("gegangen") << std::string("gehen") << std::string("Präsens") << std::string("er/sie/es geht");
    QTest::addRow("German at the start of a sentence") << de << std::string("Ging") << std::string("gehen") << std::string("Präsens") << std::string("du gingst");
    QTest::addRow("German separable verb split off its particle") << de << std::string("fing") << std::string("fangen") << std::string("Präsens") << std::string("ich fing");
    QTest::addRow("German separable verb written whole") << de << std::string("anfing") << std::string("anfangen") << std::string("Präsens") << std::string("ich fange an");
    QTest::addRow("German reflexive verb") << de << std::string("freute") << std::string("freuen") << std::string("Präsens") << std::string("ich habe gefreut");
    QTest::addRow("German modal verb in today's spelling") << de << std::string("musste") << std::string("müssen") << std::string("Präsens") << std::string("ich muß");
    QTest::addRow("German modal verb") << de << std::string("konnte") << std::string("können") << std::string("Präsens") << std::string("ich kann");
    QTest::addRow("French irregular imperfect") << fr << std::string("allions") << std::string("aller") << std::string("présent") << std::string("nous allions");
    QTest::addRow("French elision and perfect with être") << fr << std::string("allait") << std::string("aller") << std::string("présent") << std::string("je suis allé");
    QTest::addRow("French first person elided") << fr << std::string("aimait") << std::string("aimer") << std::string("présent") << std::string("j'aime");
    QTest::addRow("French form of two verbs answers être") << fr << std::string("suis") << std::string("être") << std::string("présent") << std::string("vous êtes");
    QTest::addRow("French reflexive with its pronoun") << fr << std::string("s'appelle") << std::string("appeler") << std::string("présent") << std::string("qu'il/elle appelle");
    QTest::addRow("French passé simple") << fr << std::string("Fut") << std::string("être") << std::string("présent") << std::string("il/elle fut");
    QTest::addRow("Spanish form of ir and ser answers the shorter ir") << es << std::string("fuimos") << std::string("ir") << std::string("presente") << std::string("yo voy");
    QTest::addRow("Spanish imperfect") << es << std::string("hablábamos") << std::string("hablar") << std::string("presente") << std::string("yo he hablado");
    QTest::addRow("Spanish reflexive infinitive") << es << std::string("levantarse") << std::string("levantar") << std::string("presente") << std::string("nosotros levantamos");
    QTest::addRow("Italian present") << it << std::string("andiamo") << std::string("andare") << std::string("presente") << std::string("io vado");
    QTest::addRow("Italian reflexive infinitive") << it << std::string("alzarsi") << std::string("alzare") << std::string("presente") << std::string("io alzo");
    QTest::addRow("Italian auxiliary essere, its perfect with essere") << it << std::string("eravamo") << std::string("essere") << std::string("presente") << std::string("noi siamo stati");
    QTest::addRow("Italian auxiliary avere") << it << std::string("abbiamo") << std::string("avere") << std::string("presente") << std::string("io ho avuto");
    QTest::addRow("Italian passato prossimo with essere") << it << std::string("andato") << std::string("andare") << std::string("presente") << std::string("loro sono andati");
    QTest::addRow("Italian passato prossimo with avere") << it << std::string("parlavano") << std::string("parlare") << std::string("presente") << std::string("noi abbiamo parlato");
}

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
    QVERIFY2(fault.empty(), (fault + ": " + reply.raw).c_str());
    QVERIFY2(reply.body["isVerb"].get<bool>(), reply.raw.c_str());
    QCOMPARE(reply.body["infinitive"].get<std::string>(), infinitive);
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
    QTest::addRow("language without conjugation data") << std::string("ja-JP") << std::string("gehen");
    QTest::addRow("unknown language") << std::string("xx-XX") << std::string("gehen");
}

void ServerConjugationTest::wordsThatAreNoVerbs()
{
    QFETCH(std::string, locale);
    QFETCH(std::string, word);

    const Reply reply = m_fixture->post("/api/translate/conjugate", Json{{"word", word}, {"sourceLanguage", locale}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.dump(), Json({{"isVerb", false}}).dump());
}

void ServerConjugationTest::meaningsUnderTheBaseForm_data()
{
    QTest::addColumn<std::string>("locale");
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("expectedPart");

    QTest::addRow("German plural noun") << std::string("de-DE") << std::string("Häuser") << std::string("house");
    QTest::addRow("German strong past") << std::string("de-DE") << std::string("ging") << std::string("walk");
    QTest::addRow("French irregular imperfect") << std::string("fr-FR") << std::string("allions") << std::string("go");
    QTest::addRow("French future of an irregular verb") << std::string("fr-FR") << std::string("irons") << std::string("go");
    QTest::addRow("Spanish preterite of ir") << std::string("es-ES") << std::string("fuimos") << std::string("go");
    QTest::addRow("Spanish contraction, from Apertium's lexicon") << std::string("es-ES") << std::string("del") << std::string("of the");
    QTest::addRow("French function word FreeDict lacks") << std::string("fr-FR") << std::string("peu") << std::string("little");
    QTest::addRow("French word through Spanish says so") << std::string("fr-FR") << std::string("lueur") << std::string("via Spanish");
    QTest::addRow("French inverted question, by its parts") << std::string("fr-FR") << std::string("Sait-on") << std::string("know");
    QTest::addRow("German compound, by its parts") << std::string("de-DE") << std::string("Wohnzimmertür") << std::string("+ door");
    QTest::addRow("German verb listed reflexive") << std::string("de-DE") << std::string("wunderte") << std::string("surprised");
    QTest::addRow("German old spelling with an ending") << std::string("de-DE") << std::string("häßliche") << std::string("ugly");
    QTest::addRow("German pronoun in the dative") << std::string("de-DE") << std::string("jedem") << std::string("(jeder)");
    QTest::addRow("German word listed only in a paired expression") << std::string("de-DE") << std::string("zwar") << std::string("it is true");
    QTest::addRow("German first name from the name list") << std::string("de-DE") << std::string("Gregor") << std::string("a man's name");
    QTest::addRow("German genitive of a first name") << std::string("de-DE") << std::string("Gregors") << std::string("(Gregor)\na man's name");
}

void ServerConjugationTest::meaningsUnderTheBaseForm()
{
    QFETCH(std::string, locale);
    QFETCH(std::string, word);
    QFETCH(std::string, expectedPart);

    const Json request{{"word", word}, {"context", "Ein Satz."}, {"sourceLanguage", locale}, {"targetLanguage", "English"}};
    const Reply reply = m_fixture->post("/api/translate/word", request);
    QCOMPARE(reply.status, 200);
    const std::string meaning = reply.body["meaning"].get<std::string>();
    QVERIFY2(meaning.find(expectedPart) != std::string::npos, meaning.c_str());
}

void ServerConjugationTest::sharedFormsPreferTheInfinitiveThenTheShorterVerb()
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/deu.conjugations";
    VerbIndexWriter writer;
    const auto add = [&](const std::string &infinitive) { return writer.addVerb(infinitive, "{\"infinitive\":\"" + infinitive + "\"}"); };
    const std::uint32_t anfangen = add("anfangen"), fangen = add("fangen"), fing = add("fing"), langen = add("langen");
    writer.addForm(anfangen, "fing", 2);
    writer.addForm(fangen, "Fing", 1);
    writer.addForm(fangen, "fing", 2); // a worse rank for the same verb is dropped
    writer.addForm(fing, "fing", 0);
    writer.addForm(langen, "lange", 1);
    writer.addForm(fangen, "fange", 1);
    writer.addForm(anfangen, "fange", 1);
    writer.write(file);

    const VerbIndex index(file);
    const auto infinitives = [&](std::string_view form) {
        std::vector<std::string> out;
        for (const IndexedVerb &verb : index.verbsOf(form))
            out.emplace_back(verb.infinitive);
        return out;
    };
    QCOMPARE(infinitives("fing"), (std::vector<std::string>{"fing", "fangen", "anfangen"}));
    QCOMPARE(infinitives("fange"), (std::vector<std::string>{"fangen", "anfangen"}));
    QCOMPARE(infinitives("lange"), (std::vector<std::string>{"langen"}));
    QVERIFY(infinitives("fin").empty());
    QVERIFY(infinitives("zzz").empty());
    QCOMPARE(index.verbCount(), std::size_t(4));
}

void ServerConjugationTest::damagedOrMissingDataLeavesTheServerAnswering()
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    VerbIndexWriter writer;
    writer.addForm(writer.addVerb("gehen", Json{{"isVerb", true}, {"infinitive", "gehen"}, {"tenses", Json::array()}}.dump()), "ging", 1);
    writer.write(base + "deu.conjugations");
    std::string bytes = readFile(base + "deu.conjugations");
    QVERIFY(VerbIndex(base + "deu.conjugations").verbsOf("ging").size() == 1);

    // German: one byte of the text changed; French: cut short; Italian: another file; Spanish: none.
    bytes[bytes.size() - 3] ^= 0x20;
    std::ofstream(base + "deu.conjugations", std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(base + "fra.conjugations", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(base + "ita.conjugations", std::ios::binary) << "not an index at all, just text";
    for (const std::string name : {"deu", "fra", "ita"})
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, VerbIndex(base + name + ".conjugations"));
    // The first-name list out of order.
    std::ofstream(base + "deu.names", std::ios::binary) << "grete\tf\ngregor\tm\n";

    qputenv("TAVRO_LANGUAGE_DATA", QByteArray::fromStdString(base));
    std::unique_ptr<ServerFixture> server;
    std::string log;
    {
        CerrCapture capture;
        server = std::make_unique<ServerFixture>();
        log = capture.text();
    }
    qunsetenv("TAVRO_LANGUAGE_DATA");
    // One line for the conjugation indexes, one for the name list.
    QCOMPARE(std::count(log.begin(), log.end(), '\n'), 2);
    const std::string conjugations = log.substr(0, log.find('\n')), names = log.substr(log.find('\n') + 1);
    for (const char *language : {"German", "French", "Italian", "Spanish"})
        QVERIFY2(conjugations.find(language) != std::string::npos, log.c_str());
    QVERIFY2(names.find("German out of order") != std::string::npos, log.c_str());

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

QTEST_APPLESS_MAIN(ServerConjugationTest)
#include "conjugation_test.moc"
