// Word meanings from the installed FreeDict dictionaries (dict-freedict-* packages), over HTTP,
// and the dictd reader and the first-name list on small files written by the test.

#include "language/dictionary_catalog.h"
#include "language/dictionary_translator.h"
#include "language/given_names.h"
#include "language/verb_index.h"
#include "language/wordnet_senses.h"
#include "tests/server/server_fixture.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

using namespace tavro::server;
using namespace tavro::server::test;

// Checks word lookups in two ways: end to end through the shared ServerFixture's
// /api/translate/word endpoint, and directly on small dictionaries written into temporary
// directories. The direct tests cover the dictd reader, sense cleaning, compound and
// paired-expression answers, the first-name fallback and the dictionary catalog. The helpers in
// the anonymous namespace build those files: dictdNumber encodes offsets and lengths,
// writeDictionary lays entries end to end in a .dict file and indexes them in a .index file, and
// hitFault turns a lookup's result into a failure text for QVERIFY2. Each data-driven slot pairs a
// _data function that declares columns and rows with a test that fetches them. The string and
// string-vector metatypes declared here let QFETCH carry those column types.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

/// A dictd number: base64 digits, most significant first.
std::string dictdNumber(std::size_t v)
{
    // Index i of this table is the digit for value i, so 0 is written A, 9 is J, 11 is L and 64 is
    // BA.
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // A do/while rather than a while, so that zero still yields one digit, A; the index lines
    // below use it for offset 0.
    do {
        // Each remainder is inserted at the front, so the most significant digit ends up first: 65
        // gives B, then 65 / 64 = 1 gives another B in front, making BB.
        out.insert(out.begin(), digits[v % 64]);
        v /= 64;
    } while (v > 0);
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

/// Writes `entries` (the headword as the index has it, the whole entry) as the dictd dictionary
/// `base`.index / `base`.dict.
void writeDictionary(const std::string &base, const Entries &entries)
{
    // data grows entry by entry, and index gets one line per entry: key, tab, offset, tab, length.
    std::string data, index;
    for (const auto &[head, entry] : entries) {
        // The offset is read from data.size() before the entry is appended, so each entry starts
        // where the previous one ended; a first entry {"haus", "haus\nhouse\n"} gives the line
        // haus, A, L, since the text is 11 bytes.
        index += head + '\t' + dictdNumber(data.size()) + '\t' + dictdNumber(entry.size()) + '\n';
        data += entry;
    }
    // Each temporary ofstream flushes and closes at the end of its statement, so both files are
    // complete before any DictdDictionary opens them.
    std::ofstream(base + ".dict") << data;
    // Index lines keep the order the entries were given in; nothing here sorts them.
    std::ofstream(base + ".index") << index;
}

/// Entries of one sense each, headed by their headword: {"haus", "house"} -> "haus\nhouse\n".
Entries plainEntries(const Entries &senses)
{
    // The headword serves both as the index key and as the entry's first line, so the sense text
    // always starts on the entry's second line.
    Entries out;
    for (const auto &[head, sense] : senses)
        out.emplace_back(head, head + "\n" + sense + "\n");
    return out;
}

/// What is wrong with `hit` for the expected `headword` and first sense (no hit expected when
/// `headword` is empty); an empty text when nothing is.
std::string hitFault(const std::optional<DictionaryHit> &hit, const std::string &headword, const std::string &sense)
{
    // An empty expected headword means the row expects no answer, so any hit at all is the fault.
    if (headword.empty())
        return hit ? "unexpected answer " + hit->headword : "";
    // From here on an answer is expected, so a missing one is reported before any member is read.
    if (!hit)
        return "no answer";
    // Only the headword and the first sense are compared; further senses and other members of the
    // hit are left unchecked.
    if (hit->headword != headword || hit->senses.front() != sense)
        return "answered " + hit->headword + ": " + hit->senses.front();
    return "";
}

} // namespace

// QtTest runs each private slot below as one test, in declaration order, with initTestCase before
// the first and cleanupTestCase after the last.
class ServerDictionaryTest : public QObject {
    Q_OBJECT

private slots:
    // Created once rather than per test, so every HTTP test posts to the same fixture.
    void initTestCase() { m_fixture = std::make_unique<ServerFixture>(); }
    // Dropping the fixture here ends it before QtTest's main returns.
    void cleanupTestCase() { m_fixture.reset(); }

    // Each _data slot declares the columns and rows that its namesake fetches with QFETCH.
    void wordMeanings_data();
    void wordMeanings();
    void answersALearnerCanTrust_data();
    void answersALearnerCanTrust();
    void readsAPlainDictdFileAndCleansItsMarkup();
    void wordNetEntriesGiveTheirFirstDefinitions_data();
    void wordNetEntriesGiveTheirFirstDefinitions();
    // Works on cleanSenses alone, without a dictionary file.
    void theSenseMostEntriesShareComesFirst();
    void theEntryWrittenAsTheWordComesFirst();
    void wordsMadeOfListedWordsAnswerWithTheirParts_data();
    void wordsMadeOfListedWordsAnswerWithTheirParts();
    void wordsListedOnlyInAPairedExpression_data();
    void wordsListedOnlyInAPairedExpression();
    void firstNamesOnlyWhereNoDictionaryKnowsTheWord_data();
    void firstNamesOnlyWhereNoDictionaryKnowsTheWord();
    void damagedNameListsAreRefused_data();
    void damagedNameListsAreRefused();
    // Uses its own DictionaryCatalog on a temporary directory, not the fixture.
    void aDictionaryStillLoadingHoldsUpNoOther();

private:
    // Set by initTestCase and reset by cleanupTestCase; null outside those two calls.
    std::unique_ptr<ServerFixture> m_fixture;
};

void ServerDictionaryTest::wordMeanings_data()
{
    // The expected part is matched as a substring of the meaning on success and of the error text
    // otherwise, so a row need only quote the part that matters.
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("expectedPart");

    // These rows share the target English, so any difference in the answer comes from the word and
    // the book's language.
    QTest::addRow("German noun as given") << std::string("Haus") << std::string("de-DE") << std::string("English") << 200 << std::string("house");
    QTest::addRow("German adjective ending") << std::string("unruhigen") << std::string("de-DE") << std::string("English") << 200 << std::string("anxious");
    QTest::addRow("German participle") << std::string("aufgemacht") << std::string("de-DE") << std::string("English") << 200 << std::string("open");
    QTest::addRow("French plural") << std::string("maisons") << std::string("fr-FR") << std::string("English") << 200 << std::string("house");
    QTest::addRow("French imperfect") << std::string("regardait") << std::string("fr-FR") << std::string("English") << 200 << std::string("look");
    QTest::addRow("French elision") << std::string("l'homme") << std::string("fr-FR") << std::string("English") << 200 << std::string("man");
    QTest::addRow("capitalised at sentence start") << std::string("Maison") << std::string("fr-FR") << std::string("English") << 200 << std::string("house");
    QTest::addRow("into another own language") << std::string("Haus") << std::string("de-DE") << std::string("French") << 200 << std::string("maison");
    // 404 is an unknown word in a language that does have a dictionary; the 422 rows below are
    // languages with no dictionary from them at all.
    QTest::addRow("unknown word")
        << std::string("Xyzzq") << std::string("de-DE") << std::string("English") << 404
        << std::string("\xE2\x80\x9CXyzzq\xE2\x80\x9D is not in the German\xE2\x80\x93" "English dictionary. Try the word's "
                       "dictionary form, or check its spelling.");
    // A missing target pair still answers 200, falling back to the English meaning behind a label.
    QTest::addRow("pair not installed: the English meaning, labelled")
        << std::string("Haus") << std::string("de-DE") << std::string("Swahili") << 200
        << std::string("Tavro has no German\xE2\x80\x93Swahili dictionary. In English:\nhouse");
    // The book's language has a name, Russian, but no dictionary, which gets a different message
    // from the unknown code xx-XX below.
    QTest::addRow("no dictionary from the book's language at all")
        << std::string("\xD0\xB4\xD0\xBE\xD0\xBC") << std::string("ru-RU") << std::string("English") << 422
        << std::string("Tavro has no Russian\xE2\x80\x93" "English dictionary yet, so Russian words have no meanings here.");
    QTest::addRow("unknown book language") << std::string("Haus") << std::string("xx-XX") << std::string("English") << 422
                                           << std::string("Tavro has no dictionaries for books in \"xx-XX\"");
    // English read in English: WordNet's definitions with their part of speech; the words of
    // grammar, which WordNet lacks or answers otherwise ("he": helium), from Tavro's own list.
    QTest::addRow("English noun, defined") << std::string("dog") << std::string("en-US") << std::string("English") << 200
                                           << std::string("noun: a member of the genus Canis");
    // The expected part runs over a line break, so it checks that the base form stands in
    // parentheses on its own line, directly before the part of speech.
    QTest::addRow("English -ing form, its doubled consonant undone") << std::string("chatting") << std::string("en-GB")
                                                               << std::string("English") << 200 << std::string("(chat)\nnoun:");
    // Only the base-form line is checked, not the definition after it.
    QTest::addRow("English irregular past") << std::string("went") << std::string("en-US") << std::string("English") << 200
                                            << std::string("(go)\n");
    QTest::addRow("English pronoun, not helium") << std::string("He") << std::string("en-US") << std::string("English")
                                                 << 200 << std::string("pronoun: the man, boy or male animal");
    QTest::addRow("Shakespeare's English") << std::string("thou") << std::string("en-GB") << std::string("English")
                                           << 200 << std::string("pronoun (old): you");
    // The fallback label works for English books too: the English definition follows the label.
    QTest::addRow("English into a language with no dictionary: English definitions, labelled")
        << std::string("dog") << std::string("en-US") << std::string("Chinese") << 200
        << std::string("Tavro has no English\xE2\x80\x93" "Chinese dictionary. In English:\nnoun: a member of the genus Canis");
    QTest::addRow("decomposed accents, read in NFC") << std::string("e\xCC\x81te\xCC\x81") << std::string("fr-FR") << std::string("English") << 200 << std::string("summer");
    QTest::addRow("quotation marks and a comma around the word") << std::string("\xC2\xAB" "maison\xC2\xBB,") << std::string("fr-FR") << std::string("English") << 200 << std::string("house");
    QTest::addRow("capital sharp s") << std::string("STRA\xE1\xBA\x9E" "E") << std::string("de-DE") << std::string("English") << 200 << std::string("street");
    QTest::addRow("capitals spell sharp s as SS") << std::string("GROSS") << std::string("de-DE") << std::string("English") << 200 << std::string("big");
    // The 90-letter word must come back cut to 64 letters plus a closing marker; the opening bytes
    // in the expected part fix where the quote starts, so a 65th q would fail the match.
    QTest::addRow("a long unknown word is quoted short")
        << std::string(90, 'q') << std::string("de-DE") << std::string("English") << 404
        << std::string("\xE2\x80\x9C") + std::string(64, 'q') + "\xE2\x80\xA6\xE2\x80\x9D";
    // The same 64-character limit applies to a language code quoted in a 422 error.
    QTest::addRow("a long unknown language is quoted short")
        << std::string("Haus") << std::string(90, 'x') << std::string("English") << 422
        << "\"" + std::string(64, 'x') + "\xE2\x80\xA6\"";
}

void ServerDictionaryTest::wordMeanings()
{
    QFETCH(std::string, word);
    QFETCH(std::string, source);
    QFETCH(std::string, target);
    QFETCH(int, status);
    QFETCH(std::string, expectedPart);

    // The context is the same German sentence for every row, whatever the source language, so none
    // of these rows relies on neighbouring words.
    const Json request{{"word", word}, {"context", "Ein Satz."}, {"sourceLanguage", source}, {"targetLanguage", target}};
    const Reply reply = m_fixture->post("/api/translate/word", request);
    // QCOMPARE returns from the test on a mismatch, so the member read next always matches the
    // received status.
    QCOMPARE(reply.status, status);
    // Successful replies carry their text in meaning and failures in error.
    const std::string text = reply.body[status == 200 ? "meaning" : "error"].get<std::string>();
    QVERIFY2(text.find(expectedPart) != std::string::npos, text.c_str());
    if (status == 200) {
        // Angle brackets and braces are dictd markup, such as the <n> tags and {links} in the
        // entries of the tests below; neither may reach a successful meaning.
        QVERIFY2(text.find('<') == std::string::npos && text.find('{') == std::string::npos, text.c_str());
        // Cross-references and synonym lists from the entries must be dropped as well.
        QVERIFY2(text.find("see:") == std::string::npos && text.find("Synonym") == std::string::npos, text.c_str());
    }
}

void ServerDictionaryTest::answersALearnerCanTrust_data()
{
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("sentence");
    QTest::addColumn<int>("status");
    // The meaning of each column is given after it; an empty grammar or absent column leaves that
    // check out.
    QTest::addColumn<std::string>("firstSense"); // part of the first sense's text; " + " in a guess from parts
    QTest::addColumn<std::string>("grammar");    // the whole "grammar" member; empty: not checked
    QTest::addColumn<std::string>("absent");     // nowhere in the reply's text; empty: not checked

    // none is an empty string, used for the columns a row leaves unchecked.
    const std::string de = "de-DE", fr = "fr-FR", es = "es-ES", it = "it-IT", none;
    // The lambda fixes the column order, so each row reads as a single call.
    const auto row = [](const char *name, std::string word, std::string source, std::string sentence, int status,
                        std::string firstSense, std::string grammar, std::string absent) {
        // The row name is passed as a printf-style argument to "%s", so it is never read as a
        // format string itself.
        QTest::addRow("%s", name) << word << source << sentence << status << firstSense << grammar << absent;
    };
    // The most frequent words, by the curated table, the role chosen by the neighbours.
    row("French est is a form of être", "est", fr, "Il est là.", 200, "is (3rd person of être)", "verb", "east");
    // absent names a wrong sense that must not appear anywhere in the meaning text, not just in
    // the first sense.
    row("Italian è is a form of essere", "è", it, "Lui è qui.", 200, "is (3rd person of essere)", "verb", "sit");
    row("Italian sono is a form of essere", "sono", it, "Io sono stanco.", 200, "am; are (essere", "verb", "avail");
    row("dem as an article", "dem", de, "Er gab es dem Kind.", 200, "the (dative of der/das)", "article", "German Mark");
    row("den as an article", "den", de, "Ich sehe den Mann.", 200, "the (accusative of der", "article", none);
    // The same word den with a different sentence gets a different role, so the context, not the
    // word alone, picks the sense and the grammar.
    row("den after a comma is a relative pronoun", "den", de, "Der Mann, den ich sah.", 200, "whom", "pronoun", none);
    row("einen", "einen", de, "Er hat einen Hund.", 200, "a, an (accusative of ein", "article", "Anspruch");
    row("war is a form of sein", "war", de, "Es war einmal.", 200, "was (past of sein", "verb", "Wassermann");
    row("sein before a noun is the possessive", "sein", de, "Er nahm sein Buch.", 200, "his, its", "determiner", none);
    // Together with the row above, sein's role depends on what follows it in the sentence.
    row("sein at the end is the verb", "sein", de, "Das kann sein.", 200, "to be", "verb", none);
    row("Sie written capitalised mid-sentence is polite", "Sie", de, "Kommen Sie bitte.", 200, "you (polite", "pronoun", none);
    row("French le before a verb is a pronoun", "le", fr, "Je le vois.", 200, "him, it", "pronoun", none);
    row("Spanish me is no tag", "me", es, "Me gusta.", 200, "me, to me", "pronoun", "prpers");
    row("Spanish te", "te", es, "Te veo.", 200, "you, to you", "pronoun", "prpers");
    row("Spanish nos", "nos", es, "Nos vamos.", 200, "us, to us", "pronoun", "prpers");
    row("French se", "se", fr, "Il se lave.", 200, "oneself", "pronoun", none);
    row("Spanish se", "se", es, "Se dice que sí.", 200, "himself, herself", "pronoun", none);
    row("French y", "y", fr, "Il y a un chat.", 200, "there", "pronoun", none);
    row("Spanish qué", "qué", es, "¿Qué quieres?", 200, "what", "pronoun", none);
    row("Spanish quién", "quién", es, "¿Quién es?", 200, "who", "pronoun", none);
    // Hyphenated French expressions whole, before their parts.
    row("c'est-à-dire whole", "c'est-à-dire", fr, "", 200, "that is to say", "conjunction", "east");
    // An empty sentence gives no neighbours, so these rows rest on the word alone.
    row("lui-même whole", "lui-même", fr, "", 200, "himself", "pronoun", "even");
    // Grammar from the dictionaries' own tags.
    row("a German noun with article and plural", "Rücken", de, "Er lag auf dem Rücken.", 200, "back", "der R\xC3\xBC" "cken, -", none);
    // grammar is compared whole, so the article, headword and plural marker must match byte for
    // byte.
    row("a German noun without a plural", "Ungeziefer", de, "", 200, "pest", "das Ungeziefer, \xE2\x80\x94", none);
    // absent rules out an answer built from parts of the word.
    row("a genitive in -ns finds its noun", "Aberglaubens", de, "", 200, "superstition", "der Aberglaube", "think");
    row("Spanish gender", "casa", es, "", 200, "house", "noun, feminine", none);
    row("a noun after a preposition is no verb form", "consuelo", es, "Lloró sin consuelo.", 200, "consolation", "noun, masculine", "consolar");
    // Clean glosses: no transcriptions, no glued words, labels after the sense.
    row("no transcription", "Totenschein", de, "", 200, "medical certificate of cause of death", "der Totenschein, -e", "/\xCB\x8C");
    // grammar is left unchecked here; the absent text rules out words run together with no spaces.
    row("glued words written apart", "causar", es, "", 200, "give rise to", none, "giveriseto");
    // Guesses only when likely.
    row("a pronoun is no part of a compound", "Werhund", de, "Der Werhund bellt.", 404, none, none, none);
    row("a name is not split", "Voltaire", de, "Voltaire schrieb.", 404, none, none, none);
    // This is the only row whose firstSense contains " + ", so it is the only one where the
    // reply's guess member must be true.
    row("a compound of nouns is a marked guess", "Wohnzimmertür", de, "", 200, "living-room + door", none, none);
    // Nouns that end like infinitives, and verbs after a preposition.
    row("a French noun in -er after an article is no verb", "fichiers", fr, "Il copie les fichiers.", 200, "file", none, none);
    row("a French noun in -re after an article is no verb", "heures", fr, "Il attend des heures.", 200, "hour", none, none);
    row("an infinitive with its pronoun after a preposition stays a verb", "farlo", it, "Ha scelto di farlo.", 200, "do", none, none);
    row("a gerund after en stays a verb", "utilisant", fr, "Il sort en utilisant la porte.", 200, "use", none, none);
    // Words typed without accents or umlauts, and elided frequent words.
    row("Italian e' is è, not and", "e", it, "Qual e' la domanda?", 200, "is (3rd person of essere)", "verb", "and");
    row("Italian e before a word stays and", "e", it, "Lui e lei.", 200, "and", none, none);
    row("a final accent typed as an apostrophe", "puo", it, "Lo puo' fare.", 200, "can", none, none);
    row("a final accent left out", "citta", it, "", 200, "city", none, none);
    row("a shortened word is no accent", "po", it, "Un po' di pane.", 200, "a little", none, none);
    // An empty firstSense matches any first sense, since find of an empty string returns 0; only a
    // non-empty senses list and the grammar are checked.
    row("German umlauts typed as oe", "moeglich", de, "So weit wie moeglich.", 200, "", "adjective", none);
    row("German es written on as 's", "gibt's", de, "Das gibt's nicht.", 200, "give", none, none);
    row("Spanish stress mark left out", "dificilmente", es, "", 200, "hardly", none, none);
    row("a frequent word after an elision", "n'y", fr, "Il n'y a rien.", 200, "there", none, none);
    // The everyday sense first.
    row("a sense another dictionary agrees on comes first", "liste", fr, "Voici la liste.", 200, "list", none, none);
    // The first sense is left open, and absent rules out the verb's sense.
    row("after an elided article the noun, not the verb it may be a form of", "l'entr\xC3\xA9" "e", fr, "Lire l'entr\xC3\xA9" "e standard.", 200, "", none, "go in");
    row("an abbreviation in capitals before a word of other case", "DAU", de, "DAU kommt und fragt.", 200, "dumbest", none, "dhow");
    // absent rules out the sense that the row for sono above also excludes.
    row("a verb form takes the table's sense of its infinitive", "furono", it, "Furono suggerite molte soluzioni.", 200, "to be", none, "avail");
    // Words the dictionaries made from Apertium now hold.
    row("Spanish word missing from wspanish", "acto", es, "Leer es un acto soberano.", 200, "act", none, none);
    row("Italian word tagged as another class in Spanish", "molte", it, "Furono suggerite molte soluzioni.", 200, "a lot", none, none);
}

// Besides the checks in the columns, every successful reply must mark itself as a guess exactly
// when its first sense joins parts with " + ".
void ServerDictionaryTest::answersALearnerCanTrust()
{
    QFETCH(std::string, word);
    QFETCH(std::string, source);
    QFETCH(std::string, sentence);
    QFETCH(int, status);
    QFETCH(std::string, firstSense);
    QFETCH(std::string, grammar);
    QFETCH(std::string, absent);

    const Json request{{"word", word}, {"context", sentence}, {"sourceLanguage", source}, {"targetLanguage", "English"}};
    const Reply reply = m_fixture->post("/api/translate/word", request);
    // reply.raw is printed on failure, so a wrong status shows the whole body.
    QVERIFY2(reply.status == status, reply.raw.c_str());
    if (status != 200)
        return;
    // value() falls back to an empty array when senses is missing, so the next check fails rather
    // than throws.
    const Json senses = reply.body.value("senses", Json::array());
    QVERIFY2(!senses.empty() && senses[0].value("text", "").find(firstSense) != std::string::npos, reply.raw.c_str());
    if (!grammar.empty())
        QCOMPARE(reply.body.value("grammar", ""), grammar);
    if (!absent.empty())
        QVERIFY2(reply.body["meaning"].get<std::string>().find(absent) == std::string::npos, reply.raw.c_str());
    // guess defaults to true when the member is absent, so a reply that is not a guess must carry
    // guess set to false explicitly.
    QVERIFY2(reply.body.value("guess", true) == (firstSense.find(" + ") != std::string::npos), reply.raw.c_str());
}

void ServerDictionaryTest::readsAPlainDictdFileAndCleansItsMarkup()
{
    // Entries out of order in the index, offsets in dictd's base64, one headword twice.
    const std::string first = "katze /ka/ <n, fem>\ncat <n>\n      \"Die Katze schl\xC3\xA4" "ft.\"  - The cat sleeps.\n   Synonym: {Mieze}\n";
    // The second entry holds labelled senses, one of which repeats cat from the first.
    const std::string second = "katze /ka/ <n>\n [zool.] feline <n>, cat <n>\n see: {Katzen}\n";
    const std::string third = "hund /hu/ <n, masc>\n1. dog\n2. hound\n";
    // Numbered translations, each followed by an explanation in the book's language.
    const std::string fourth = "maus /ma/ <n>\n1. mouse 2.\nkleines Nagetier\n 3.\nEingabeger\xC3\xA4t\n2. mouse device\n";
    // The .dict file holds the four entries in this order, so each offset is the sum of the sizes
    // before it.
    const std::string data = first + second + third + fourth;
    // A short local alias keeps the index lines below readable.
    const auto number = dictdNumber;
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/freedict-deu-eng";
    std::ofstream(base + ".dict") << data;
    // The first index line points at the second entry, the second line at the third entry, the
    // third line at the first entry from offset A, and the last line at the fourth entry; index
    // order differs from file order, and katze has two lines.
    std::ofstream(base + ".index") << "katze\t" << number(first.size()) << '\t' << number(second.size()) << '\n'
                                   << "hund\t" << number(first.size() + second.size()) << '\t' << number(third.size()) << '\n'
                                   << "katze\tA\t" << number(first.size()) << '\n'
                                   << "maus\t" << number(first.size() + second.size() + third.size()) << '\t' << number(fourth.size()) << '\n';

    const DictdDictionary dictionary(base + ".index", base + ".dict");
    // Four index lines give a count of four, although katze is one of only three distinct words.
    QCOMPARE(dictionary.headwordCount(), std::size_t(4));
    QVERIFY(!dictionary.contains("hase"));
    // Katzen is asked for, although only katze is indexed, and the hit is the katze entry.
    const auto hit = DictionaryTranslator::lookUp(dictionary, "Katzen", "deu");
    QVERIFY(hit);
    QCOMPARE(hit->headword, std::string("katze"));
    // Plain senses before labelled ones, markup and examples gone, the repeated sense kept once.
    QCOMPARE(hit->senses, (std::vector<std::string>{"cat", "[zool.] feline, cat"}));
    // Numbered senses keep their numbers and their order.
    QCOMPARE(DictionaryTranslator::lookUp(dictionary, "Hund", "deu")->senses, (std::vector<std::string>{"1. dog", "2. hound"}));
    // The lines in the book's language after 2. and 3. are dropped, and the second mouse sense
    // keeps the number 2 that its entry gives it.
    QCOMPARE(DictionaryTranslator::lookUp(dictionary, "Maus", "deu")->senses, (std::vector<std::string>{"1. mouse", "2. mouse device"}));
}

void ServerDictionaryTest::wordNetEntriesGiveTheirFirstDefinitions_data()
{
    QTest::addColumn<std::string>("entry");
    QTest::addColumn<std::vector<std::string>>("senses");
    // The wrapped lines of the first definition are joined with single spaces, and the third noun
    // sense falls away: at most two are kept per part of speech.
    QTest::addRow("two parts of speech, two senses of each at most, examples and synonyms left out")
        << std::string("abandon\n    n 1: the trait of lacking restraint; reckless freedom\n         from worry; \"she danced "
                       "with abandon\" [syn:\n         {abandon}, {wantonness}]\n    2: a feeling of extreme emotional "
                       "intensity; \"the\n       wildness of his anger\"\n    3: a third sense\n    v 1: forsake, leave "
                       "behind; \"We abandoned\n         the old car\"\n")
        << std::vector<std::string>{"noun: the trait of lacking restraint; reckless freedom from worry",
                                    "noun: a feeling of extreme emotional intensity", "verb: forsake, leave behind"};
    QTest::addRow("one sense") << std::string("Romeo\n    n 1: an ardent male lover\n")
                               << std::vector<std::string>{"noun: an ardent male lover"};
    // The first adverb sense is only a quoted example, so the second one is taken in its place.
    QTest::addRow("a sense that is only an example is skipped")
        << std::string("hm\n    adv 1: \"hm, said he\"\n    2: in a doubtful way\n")
        << std::vector<std::string>{"adverb: in a doubtful way"};
}

void ServerDictionaryTest::wordNetEntriesGiveTheirFirstDefinitions()
{
    QFETCH(std::string, entry);
    QFETCH(std::vector<std::string>, senses);
    // cleanSenses takes whole entries; a WordNet entry yields definitions prefixed with the part
    // of speech spelled out: n becomes noun, v verb, adv adverb.
    QVERIFY(isWordNetEntry(entry));
    // Quoted examples and the bracketed syn list are cut from each definition.
    QCOMPARE(DictionaryTranslator::cleanSenses({entry}), senses);
    // A FreeDict entry is no WordNet entry, whatever its words.
    QVERIFY(!isWordNetEntry("haus /haʊs/ <n, neut>\nhouse\nn 1: not a sense mark here\n"));
}

void ServerDictionaryTest::theSenseMostEntriesShareComesFirst()
{
    // FreeDict's "Fenster": the plural of a computing sense comes first, without its label.
    const std::vector<std::string> entries{
        "Fenster /f/ <neut, n, sg>\n [comp.]  [fest eingeblendetes] box <n> [fixed inserted]\n see: {Dialogfenster}\n",
        "Fenster /f/ <pl>\nboxes\n see: {Dialogfenster}\n",
        "Fenster /f/ <neut, n, sg>\n [constr.]  [arch.] window <n>\n      \"zum Fenster hinaus\"  - out of the window\n",
        "Fenster /f/ <pl>\nwindows\n",
        "Fenster /f/ <neut, n, sg>\n [geol.] window <n>, inlier <n>\n",
    };
    // windows ranks above boxes, and both come before the singular entries. The labelled senses
    // follow in entry order, with their <n> tags and see: lines gone and runs of spaces closed to
    // one.
    QCOMPARE(DictionaryTranslator::cleanSenses(entries),
             (std::vector<std::string>{"windows", "boxes", "[comp.] [fest eingeblendetes] box [fixed inserted]",
                                       "[constr.] [arch.] window", "[geol.] window, inlier"}));
    // Two-letter words count: FreeDict's "gehen" begins with "turn out", but "go" is shared.
    const std::vector<std::string> gehen{"gehen /g/ <v>\nturn out <v>\n", "gehen /g/ <v>\nget on <v>, do <v>, fare <v>\n",
                                         "gehen /g/ <v>\ngo <v>\n", "gehen /g/ <v>\nleave <v>, go <v>\n"};
    // go appears in two of the four entries and so outranks turn out, which comes first in the
    // list.
    QCOMPARE(DictionaryTranslator::cleanSenses(gehen).front(), std::string("go"));
    // A word marked poetic where it stands beside another is no common meaning alone: FreeDict's
    // "Blick" has "vista" on its own and in "view, vista [poet.]", and obsolete words go last too.
    const std::vector<std::string> blick{"Blick /b/ <n>\nsight <n>\n", "Blick /b/ <n>\nview <n>, vista <n> [poet.]\n",
                                         "Blick /b/ <n>\nlook <n>\n", "Blick /b/ <n>\nvista <n>\n",
                                         "Blick /b/ <n>\nglim <n> [obs.]\n", "Blick /b/ <n>\ngaze <n>\n"};
    // The unmarked senses keep their order among themselves; the lone vista moves after gaze, and
    // the [obs.] sense goes last.
    QCOMPARE(DictionaryTranslator::cleanSenses(blick),
             (std::vector<std::string>{"sight", "view, vista [poet.]", "look", "gaze", "vista", "glim [obs.]"}));
    // Numbered senses keep the dictionary's own order, even where a later one is more widely shared.
    const std::vector<std::string> numbered{"Fenster /f/ <n>\n1. pane\n2. window\n", "Fenster /f/ <n>\n[arch.] window\n"};
    // pane stays first, although window appears in both entries, and the unnumbered labelled sense
    // follows the numbered ones.
    QCOMPARE(DictionaryTranslator::cleanSenses(numbered), (std::vector<std::string>{"1. pane", "2. window", "[arch.] window"}));
}

// The index folds case: the verb "schließen" and the plural noun "Schließen" share one key.
void ServerDictionaryTest::theEntryWrittenAsTheWordComesFirst()
{
    const std::string noun = "Schlie\xC3\x9F" "en /s/ <pl>\nclasps\n";
    const std::string verb = "schlie\xC3\x9F" "en /s/ <v>\nclose\n";
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/freedict-deu-eng";
    // The noun is written first, at offset A, and the verb follows it directly.
    std::ofstream(base + ".dict") << noun << verb;
    // Both index lines share one key, so the dictionary holds two entries under one headword.
    std::ofstream(base + ".index") << "schlie\xC3\x9F" "en\tA\t" << dictdNumber(noun.size()) << '\n'
                                   << "schlie\xC3\x9F" "en\t" << dictdNumber(noun.size()) << '\t' << dictdNumber(verb.size()) << '\n';
    const DictdDictionary dictionary(base + ".index", base + ".dict");
    // Written in lower case, the word gets the verb entry first, whose first line matches it
    // exactly.
    QCOMPARE(DictionaryTranslator::lookUp(dictionary, "schlie\xC3\x9F" "en", "deu")->senses,
             (std::vector<std::string>{"close", "clasps"}));
    // Capitalised, the same key gets the noun entry first.
    QCOMPARE(DictionaryTranslator::lookUp(dictionary, "Schlie\xC3\x9F" "en", "deu")->senses,
             (std::vector<std::string>{"clasps", "close"}));
}

void ServerDictionaryTest::wordsMadeOfListedWordsAnswerWithTheirParts_data()
{
    QTest::addColumn<std::string>("language");
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("headword"); // empty: no answer
    QTest::addColumn<std::string>("sense");

    // Languages are passed to lookUp as three-letter codes here, not as the locale tags used over
    // HTTP.
    const std::string de = "deu", fr = "fra", none;
    // A compound's headword joins the parts' index keys with " + ", and its sense joins each
    // part's first sense.
    QTest::addRow("German compound of two nouns") << de << std::string("Fensterscheibe") << std::string("fenster + scheibe") << std::string("window + pane");
    // The Arbeit entry reads "1. work; labour", yet only work is used: the number is dropped,
    // along with everything from the first semicolon.
    QTest::addRow("linking s dropped") << de << std::string("Arbeitszimmer") << std::string("arbeit + zimmer") << std::string("work + room");
    // The last part is found through its inflected form, Herren, and answers as herr.
    QTest::addRow("inflected last part") << de << std::string("Zimmerherren") << std::string("zimmer + herr") << std::string("room + gentleman");
    QTest::addRow("three parts") << de << std::string("Hausfensterscheibe") << std::string("haus + fenster + scheibe") << std::string("house + window + pane");
    // haustür is listed itself, so it is taken whole rather than as haus + tür.
    QTest::addRow("a listed first part before shorter ones") << de << std::string("Haustürschlüssel") << std::string("haustür + schlüssel") << std::string("front door + key");
    // wohnzimmer and zimmer both match the start of Wohnzimmertür, and the longer one wins.
    QTest::addRow("longest first part first") << de << std::string("Wohnzimmertür") << std::string("wohnzimmer + tür") << std::string("living room + door");
    // The hyphen splits the French word, and mâts is answered as mât.
    QTest::addRow("hyphenated word in French") << fr << std::string("trois-mâts") << std::string("trois + mât") << std::string("three + mast (of a ship)");
    QTest::addRow("a listed word is not split") << de << std::string("Haustür") << std::string("haustür") << std::string("front door");
    QTest::addRow("lower-case German word is no compound") << de << std::string("hinein") << none << none;
    QTest::addRow("one part unknown") << de << std::string("Fensterxyzzy") << none << none;
    // ei is listed but has only two letters, so Haus + ei is refused.
    QTest::addRow("part shorter than three letters") << de << std::string("Hausei") << none << none;
    // Unlike German, a French word without a hyphen is not searched for parts.
    QTest::addRow("French word is not split into words") << fr << std::string("fenêtrescheibe") << none << none;
    QTest::addRow("a pronoun is no part of a compound (Werhund)") << de << std::string("Werhund") << none << none;
    QTest::addRow("a conjunction is no part of a compound (Aberglaubens)") << de << std::string("Aberglaubens") << none << none;
    // glauben is tagged <v>, so Haus + glauben has no noun at its end.
    QTest::addRow("the head must be a noun") << de << std::string("Hausglauben") << none << none;
    // Volta and Ire are listed nouns that together spell Voltaire, yet no answer is expected.
    QTest::addRow("names and peoples are no parts (Voltaire)") << de << std::string("Voltaire") << none << none;
}

void ServerDictionaryTest::wordsMadeOfListedWordsAnswerWithTheirParts()
{
    QFETCH(std::string, language);
    QFETCH(std::string, word);
    QFETCH(std::string, headword);
    QFETCH(std::string, sense);

    // Senses as the real dictionaries write them: numbered, labelled, several a line.
    // Tagged as FreeDict tags its entries: a compound is read only from parts of known classes.
    const std::vector<std::pair<std::string, std::string>> entries{
        {"Arbeit <fem, n>", "1. work; labour"}, {"Ei <neut, n>", "egg"}, {"Fenster <neut, n>", "window, casement"},
        {"Haus <neut, n>", "house"}, {"Haustür <fem, n>", "front door"}, {"Herr <masc, n>", "gentleman, master"},
        {"hin <adv>", "there"}, {"ein <art>", "a, an"}, {"mât <n, masc>", "mast (of a ship)"},
        {"Scheibe <fem, n>", "[tech.] pane; disc"}, {"Schlüssel <masc, n>", "key"}, {"trois <num>", "three"},
        {"Tür <fem, n>", "door"}, {"Wohnzimmer <neut, n>", "living room"}, {"Zimmer <neut, n>", "room"},
        {"fenêtre <n, fem>", "window"}, {"wer <pron>", "who"}, {"Hund <masc, n>", "dog"}, {"Volta <fem, n>", "Volta (river)"},
        {"Ire <masc, n>", "Irishman"}, {"aber <conj>", "but"}, {"glauben <v>", "believe"}};
    // Each entry's index key is the text before the first space of its head, lower-cased; for
    // example, Haustür <fem, n> is filed under haustür.
    Entries tagged;
    for (const auto &[head, sense] : entries) {
        // Lower-casing goes through QString, so non-ASCII capitals fold as well.
        const std::string word = head.substr(0, head.find(' '));
        tagged.emplace_back(QString::fromStdString(word).toLower().toStdString(), head + "\n" + sense + "\n");
    }
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/words";
    // The entries are written in the list's order, unsorted.
    writeDictionary(base, tagged);
    const DictdDictionary dictionary(base + ".index", base + ".dict");

    // lookUp returns an optional hit, which hitFault checks against the row.
    const std::string fault = hitFault(DictionaryTranslator::lookUp(dictionary, word, language), headword, sense);
    QVERIFY2(fault.empty(), fault.c_str());
}

void ServerDictionaryTest::wordsListedOnlyInAPairedExpression_data()
{
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("headword"); // empty: no answer
    QTest::addColumn<std::string>("sense");

    const std::string none;
    // The expected headword is the entry's first line without its transcription, although the
    // index key is plain zwar aber.
    QTest::addRow("the first word of a pair") << std::string("zwar") << std::string("zwar \xE2\x80\xA6, aber \xE2\x80\xA6") << std::string("it is true, but");
    QTest::addRow("capitalised at the start of a sentence") << std::string("Zwar") << std::string("zwar \xE2\x80\xA6, aber \xE2\x80\xA6") << std::string("it is true, but");
    // je has an entry of its own, so the je … desto pair is not used for it.
    QTest::addRow("a word with an entry of its own keeps it") << std::string("je") << std::string("je") << std::string("ever");
    // desto besser begins with desto, but that alone gives desto no answer.
    QTest::addRow("a phrase the word begins is no meaning of it") << std::string("desto") << none << none;
    // aber appears only as the second word of the zwar pair and has no entry of its own.
    QTest::addRow("the second word of a pair") << std::string("aber") << none << none;
}

void ServerDictionaryTest::wordsListedOnlyInAPairedExpression()
{
    QFETCH(std::string, word);
    QFETCH(std::string, headword);
    QFETCH(std::string, sense);

    // As dictd indexes write them: lower-case, the ellipsis and commas dropped from the headword.
    const Entries entries{
        {"desto besser", "desto besser /d/\nso much the better\n"},
        {"je", "je /j/\never\n"},
        {"je desto", "je \xE2\x80\xA6 desto\nthe \xE2\x80\xA6 the\n"},
        {"zwar aber ", "zwar \xE2\x80\xA6, aber \xE2\x80\xA6 /tsvar/\nit is true, but\n see: {Das stimmt zwar, aber \xE2\x80\xA6}\n"}};
    // The zwar key keeps a trailing space where the removed ellipsis and comma stood.
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/words";
    writeDictionary(base, entries);
    const DictdDictionary dictionary(base + ".index", base + ".dict");

    // Only the German entries above are searched; no verb index or name list takes part.
    const std::string fault = hitFault(DictionaryTranslator::lookUp(dictionary, word, "deu"), headword, sense);
    QVERIFY2(fault.empty(), fault.c_str());
}

void ServerDictionaryTest::firstNamesOnlyWhereNoDictionaryKnowsTheWord_data()
{
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("ownLanguage");
    QTest::addColumn<std::string>("headword"); // empty: no answer
    QTest::addColumn<std::string>("sense");

    // The own-language column chooses the language of the name's description: eng and fra have
    // one, while swh has none.
    const std::string en = "eng", none;
    QTest::addRow("a listed man's name") << std::string("Gregor") << en << std::string("Gregor") << std::string("a man's name");
    // Both genitive spellings lead back to the listed name.
    QTest::addRow("its genitive") << std::string("Gregors") << en << std::string("Gregor") << std::string("a man's name");
    QTest::addRow("its genitive with an apostrophe") << std::string("Gregor\xE2\x80\x99s") << en << std::string("Gregor") << std::string("a man's name");
    QTest::addRow("a name before a base-form guess at a verb") << std::string("Grete") << en << std::string("Grete") << std::string("a woman's name");
    // Kind b in the name list gives the wording for both.
    QTest::addRow("a name listed as both") << std::string("Kim") << en << std::string("Kim") << std::string("a man's or a woman's name");
    QTest::addRow("in the learner's own language") << std::string("Grete") << std::string("fra") << std::string("Grete") << std::string("prénom féminin");
    // rose is also a dictionary word, so the word's entry comes before the name list, and the
    // headword comes back in lower case.
    QTest::addRow("a name that is also a word answers as the word") << std::string("Rose") << en << std::string("rose") << std::string("rose (flower)");
    // ging is also in the name list, but as a known form of gehen the verb answers.
    QTest::addRow("a name that is also a verb form answers as the verb") << std::string("Ging") << en << std::string("gehen") << std::string("go");
    QTest::addRow("an unlisted capitalised word") << std::string("Samsa") << en << none << none;
    // A name is only taken when it is written capitalised.
    QTest::addRow("a listed name written in lower case") << std::string("gregor") << en << none << none;
    QTest::addRow("an own language without the phrase") << std::string("Gregor") << std::string("swh") << none << none;
}

void ServerDictionaryTest::firstNamesOnlyWhereNoDictionaryKnowsTheWord()
{
    QFETCH(std::string, word);
    QFETCH(std::string, ownLanguage);
    QFETCH(std::string, headword);
    QFETCH(std::string, sense);

    // "green" is there for the guess that reads "Grete" as a past tense, "grete" -> "green".
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/words";
    // The dictionary holds just three words: gehen, green and rose.
    writeDictionary(base, plainEntries({{"gehen", "go"}, {"green", "[geogr.] Green"}, {"rose", "rose (flower)"}}));
    // Each line holds a name, a tab and a kind, m, f or b, and the names increase line by line,
    // which GivenNames requires (see the damaged-list test below).
    std::ofstream(base + ".names") << "ging\tm\ngregor\tm\ngrete\tf\nkim\tb\nrose\tf\n";
    VerbIndexWriter writer;
    // addVerb's result names the verb to which ging is added as a form.
    writer.addForm(writer.addVerb("gehen", "{}"), "ging", 1);
    // The verb index is written to disk before VerbIndex reads it back.
    writer.write(base + ".conjugations");
    const DictdDictionary dictionary(base + ".index", base + ".dict");
    const VerbIndex verbs(base + ".conjugations");
    const GivenNames names(base + ".names");

    // This overload takes a list of dictionaries together with the verb index, the name list and
    // the learner's own language.
    const auto hit = DictionaryTranslator::lookUp({&dictionary}, word, "deu", &verbs, &names, ownLanguage);
    const std::string fault = hitFault(hit, headword, sense);
    QVERIFY2(fault.empty(), fault.c_str());
}

void ServerDictionaryTest::damagedNameListsAreRefused_data()
{
    QTest::addColumn<std::string>("content");
    QTest::addColumn<std::string>("fault");

    QTest::addRow("names out of order") << std::string("grete\tf\ngregor\tm\n") << std::string("out of order on line 2");
    // A repeated name is reported as out of order, so names must strictly increase.
    QTest::addRow("a name twice") << std::string("gregor\tm\ngregor\tf\n") << std::string("out of order on line 2");
    QTest::addRow("an unknown kind") << std::string("gregor\tx\n") << std::string("not a name list on line 1");
    // Here the second line ends with a newline but has no tab and kind.
    QTest::addRow("a line without its kind") << std::string("gregor\tm\ngrete\n") << std::string("not a name list on line 2");
    // A last line with a kind but no final newline counts as cut short, not as a missing kind.
    QTest::addRow("cut short in its last line") << std::string("gregor\tm\ngrete\tf") << std::string("cut short on line 2");
    // A file with no lines at all gets its own message.
    QTest::addRow("empty") << std::string() << std::string("empty");
}

void ServerDictionaryTest::damagedNameListsAreRefused()
{
    QFETCH(std::string, content);
    QFETCH(std::string, fault);

    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/deu.names";
    // Written byte for byte, so the empty and unterminated cases reach the reader unchanged.
    std::ofstream(file, std::ios::binary) << content;
    try {
        // Construction must throw; QFAIL ends the test if it returns.
        GivenNames names(file);
        QFAIL("a damaged list was read");
    } catch (const std::runtime_error &e) {
        // Only the start of the message is fixed, so the text after it may vary.
        QVERIFY2(std::string(e.what()).starts_with(fault), e.what());
    }
}

void ServerDictionaryTest::aDictionaryStillLoadingHoldsUpNoOther()
{
    // One dictionary whose index is a pipe: loading it waits until the test writes the index, as
    // a large one keeps its first lookup waiting. A lookup in another must not wait with it.
    QTemporaryDir dir;
    // The two base names match the language pairs asked of the catalog below.
    const std::string slow = dir.path().toStdString() + "/freedict-nld-eng";
    const std::string quick = dir.path().toStdString() + "/freedict-deu-eng";
    std::ofstream(slow + ".dict") << "huis\nhouse\n";
    std::ofstream(quick + ".dict") << "hund\ndog\n";
    // hund\ndog\n is 9 bytes, so offset A (0) and length J (9) cover the whole entry.
    std::ofstream(quick + ".index") << "hund\tA\tJ\n";
    // The nld index is a named pipe. Opening it for reading blocks until a writer appears, and
    // reading blocks until data or end of file arrives, so the nld load stays stuck inside the
    // catalog.
    QCOMPARE(::mkfifo((slow + ".index").c_str(), 0600), 0);

    DictionaryCatalog catalog(dir.path().toStdString());
    // std::launch::async forces a new thread, so the load runs while this thread goes on.
    auto loading = std::async(std::launch::async, [&] { return catalog.dictionary("nld", "eng"); });
    // The pipe can be opened for writing once the load has opened it for reading.
    int writer = -1;
    // A non-blocking open for writing fails while no reader has the pipe open. The loop retries
    // every 10 ms, for about 10 seconds at most, until the load has opened the pipe.
    for (int i = 0; i < 1000 && writer < 0; ++i) {
        writer = ::open((slow + ".index").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QVERIFY(writer >= 0);

    // This lookup is asked only once the nld load is inside its read of the pipe. If the catalog
    // made this lookup wait for that load, it would not finish within the timeout.
    auto other = std::async(std::launch::async, [&] { return catalog.dictionary("deu", "eng"); });
    // Only the outcome is recorded here; asserting at once could leave the test before the pipe is
    // written and the loading thread is let go.
    const bool answered = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // huis\nhouse\n is 11 bytes, so offset A and length L cover the nld entry.
    const std::string index = "huis\tA\tL\n";
    // The open reader receives the whole line in one write.
    QCOMPARE(::write(writer, index.data(), index.size()), static_cast<ssize_t>(index.size()));
    ::close(writer); // the load ends here whatever happened above, so that nothing is left waiting
    QVERIFY2(answered, "a lookup in an open dictionary waited for another dictionary's load");
    // get() also rethrows any exception the lookup threw.
    const auto found = other.get();
    QVERIFY(found && found->contains("hund"));
    // The stalled load, once released, must have read the index written through the pipe.
    const auto loaded = loading.get();
    QVERIFY(loaded && loaded->contains("huis"));
}

// Builds a main that creates no application object and runs the slots above; the moc include after
// it supplies the Q_OBJECT code for this class.
QTEST_APPLESS_MAIN(ServerDictionaryTest)
#include "dictionary_test.moc"
