// Telling a book's language from its text: the sample books, single paragraphs of text Tavro was
// never tuned on (the fortune, manual-page and handbook packages of scripts/setup-deps.sh), and
// texts in languages Tavro does not read.

#include "common/json.h"
#include "language/text_language.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

using namespace tavro::server;
using namespace Qt::StringLiterals;

namespace {

constexpr int paragraphsPerSource = 200;
// Shorter than this, a fortune or a manual paragraph is a heading, an option or a one-liner; a
// Chinese character carries about as much as a word.
constexpr int minimumParagraphChars = 100;
constexpr int minimumChineseChars = 40;

/// Whether a paragraph is prose: long enough, and mostly letters rather than options and code.
bool isProse(const QString &paragraph)
{
    qsizetype letters = 0, han = 0;
    for (const QChar c : paragraph) {
        letters += c.isLetter() || c.isSpace() ? 1 : 0;
        han += c.script() == QChar::Script_Han ? 1 : 0;
    }
    const int minimum = han * 2 > paragraph.size() ? minimumChineseChars : minimumParagraphChars;
    return paragraph.size() >= minimum && letters >= paragraph.size() * 8 / 10;
}

/// Adds a paragraph not yet taken: a licence or a notice that every manual page repeats is one
/// paragraph of text, not one per page.
void appendNew(QStringList &paragraphs, const QString &paragraph)
{
    if (!paragraphs.contains(paragraph))
        paragraphs.append(paragraph);
}

/// The fortunes of the UTF-8 files of a folder (or the files named), one paragraph each.
QStringList fortunes(const QString &folder, const QStringList &names)
{
    QStringList paragraphs;
    QStringList files = names;
    if (files.isEmpty())
        for (const QString &file : QDir(folder).entryList({u"*.u8"_s}, QDir::Files, QDir::Name))
            files.append(file);
    for (const QString &name : files) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (QString fortune : QString::fromUtf8(file.readAll()).split(QRegularExpression(u"\\n%\\n"_s))) {
            // The author's line ("-- Goethe") names no language.
            fortune = fortune.section(QRegularExpression(u"\\n\\s*--"_s), 0, 0).simplified();
            if (isProse(fortune))
                appendNew(paragraphs, fortune);
            if (paragraphs.size() == paragraphsPerSource)
                return paragraphs;
        }
    }
    return paragraphs;
}

/// The text of a roff line without its font changes and escapes.
QString plainRoff(QString line)
{
    static const QRegularExpression escapes(u"\\\\(f[BIRP]|f\\(..|\\(..|\\[[^\\]]*\\]|\\*\\(..|\\*.|s[-+]?\\d|[-&e ~|^0])"_s);
    return line.replace(u"\\-"_s, u"-"_s).remove(escapes);
}

/// Whether a paragraph holds a letter English does not use: the translated manual pages leave
/// some paragraphs in English (manpages-es: addr2line, …), which are not the language under test.
bool hasNonEnglishLetter(const QString &paragraph)
{
    return std::any_of(paragraph.begin(), paragraph.end(), [](QChar c) { return c.isLetter() && c.unicode() > 0x7F; });
}

/// The prose paragraphs of the manual pages of section 1 in one language's folder; in a translated
/// folder only those that hold a letter English does not use.
QStringList manualParagraphs(const QString &folder, bool translated = true)
{
    QStringList paragraphs;
    for (const QString &name : QDir(folder).entryList({u"*.1.gz"_s}, QDir::Files, QDir::Name)) {
        QProcess gunzip;
        gunzip.start(u"gzip"_s, {u"-dc"_s, QDir(folder).filePath(name)});
        if (!gunzip.waitForFinished(10000))
            continue;
        QString paragraph;
        const auto flush = [&] {
            const QString prose = paragraph.simplified();
            if (isProse(prose) && (!translated || hasNonEnglishLetter(prose)))
                appendNew(paragraphs, prose);
            paragraph.clear();
        };
        for (const QString &line : QString::fromUtf8(gunzip.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(u'.') || line.startsWith(u'\'') || line.trimmed().isEmpty())
                flush();
            else
                paragraph += plainRoff(line) + u' ';
            if (paragraphs.size() == paragraphsPerSource)
                return paragraphs;
        }
        flush();
    }
    return paragraphs;
}

/// The text of the paragraphs of one page of the Debian Administrator's Handbook (debian-handbook),
/// in order: every language's copy has the same pages with the same paragraphs.
QStringList handbookPage(const QString &language, const QString &page)
{
    static const QRegularExpression paragraphElement(u"<div class=\"para\"[^>]*>(.*?)</div>"_s,
                                                     QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    QFile file(u"/usr/share/doc/debian-handbook/html/"_s + language + u'/' + page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paragraphs;
    for (const auto &match : paragraphElement.globalMatch(QString::fromUtf8(file.readAll()))) {
        QString paragraph = match.captured(1).remove(tag).simplified();
        paragraph.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
        paragraphs.append(paragraph.replace(u"&nbsp;"_s, u" "_s).replace(u"&amp;"_s, u"&"_s));
    }
    return paragraphs;
}

/// Whether a paragraph of a translation was left in English: it holds at least half of the words
/// (of four letters or more) of the English edition's paragraph. Such a paragraph may still hold
/// a few translated words, the names of the sections it points to.
bool leftInEnglish(const QString &paragraph, const QString &english)
{
    static const QRegularExpression word(u"[A-Za-z]{4,}"_s);
    QSet<QString> englishWords, words;
    for (const auto &match : word.globalMatch(english))
        englishWords.insert(match.captured().toLower());
    for (const auto &match : word.globalMatch(paragraph))
        words.insert(match.captured().toLower());
    return !englishWords.isEmpty() && words.intersect(englishWords).size() * 2 >= englishWords.size();
}

/// The prose paragraphs of one language's copy of the handbook that were translated.
QStringList handbookParagraphs(const QString &language)
{
    QStringList paragraphs;
    const QDir english(u"/usr/share/doc/debian-handbook/html/en-US"_s);
    for (const QString &page : english.entryList({u"*.html"_s}, QDir::Files, QDir::Name)) {
        const QStringList translated = handbookPage(language, page);
        const QStringList original = handbookPage(u"en-US"_s, page);
        for (qsizetype i = 0; i < translated.size() && i < original.size(); ++i) {
            if (isProse(translated.at(i)) && !leftInEnglish(translated.at(i), original.at(i)))
                appendNew(paragraphs, translated.at(i));
            if (paragraphs.size() == paragraphsPerSource)
                return paragraphs;
        }
    }
    return paragraphs;
}

QString sampleBookText(const QString &id)
{
    std::ifstream file(TAVRO_SOURCE_DIR "/app/assets/sample_books/" + id.toStdString() + ".json");
    const Json content = Json::parse(file, nullptr, false);
    return content.is_object() ? QString::fromStdString(content.value("text", "")) : QString();
}

std::optional<std::string> identify(const TextLanguageIdentifier &languages, const QString &text)
{
    return languages.identify(text.toStdString());
}

} // namespace

class TextLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void sampleBooks_data();
    void sampleBooks();
    void heldOutParagraphsAndBooks_data();
    void heldOutParagraphsAndBooks();
    void textsTavroCannotReadAreNotNamed_data();
    void textsTavroCannotReadAreNotNamed();
    void longTextIsJudgedByItsMiddle();

private:
    TextLanguageIdentifier m_languages;
};

void TextLanguageTest::sampleBooks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("language");
    QTest::addRow("Märchen und Erzählungen") << u"sample_marchen_erzahlungen"_s << u"de"_s;
    QTest::addRow("Die Verwandlung") << u"sample_hund_von_baskerville"_s << u"de"_s;
    QTest::addRow("Romeo and Juliet") << u"sample_romeo_juliet"_s << u"en"_s;
    QTest::addRow("The Great War") << u"sample_first_world_war"_s << u"en"_s;
    QTest::addRow("Le Horla") << u"sample_contes_francais"_s << u"fr"_s;
    QTest::addRow("El Señor y lo demás") << u"sample_cuentos_espanoles"_s << u"es"_s;
}

void TextLanguageTest::sampleBooks()
{
    QFETCH(QString, id);
    QFETCH(QString, language);
    const QString text = sampleBookText(id);
    QVERIFY(text.size() > 10000);
    QCOMPARE(identify(m_languages, text), std::optional<std::string>(language.toStdString()));
}

void TextLanguageTest::heldOutParagraphsAndBooks_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("atLeastPercent");
    const QString fortunesDir = u"/usr/share/games/fortunes"_s;
    QTest::addRow("German fortunes") << fortunes(fortunesDir + u"/de"_s, {}) << u"de"_s << 95;
    QTest::addRow("Spanish fortunes") << fortunes(fortunesDir + u"/es"_s, {}) << u"es"_s << 95;
    QTest::addRow("Italian fortunes") << fortunes(fortunesDir + u"/it"_s, {}) << u"it"_s << 95;
    QTest::addRow("Russian fortunes") << fortunes(fortunesDir + u"/ru"_s, {}) << u"ru"_s << 95;
    QTest::addRow("Chinese fortunes") << fortunes(fortunesDir, {u"chinese"_s, u"tang300"_s, u"song100"_s}) << u"zh"_s
                                      << 95;
    QTest::addRow("French manual pages") << manualParagraphs(u"/usr/share/man/fr/man1"_s) << u"fr"_s << 95;
    QTest::addRow("German manual pages") << manualParagraphs(u"/usr/share/man/de/man1"_s) << u"de"_s << 95;
    QTest::addRow("Spanish manual pages") << manualParagraphs(u"/usr/share/man/es/man1"_s) << u"es"_s << 95;
    QTest::addRow("English manual pages") << manualParagraphs(u"/usr/share/man/man1"_s, false) << u"en"_s << 95;
    QTest::addRow("Chinese manual pages") << manualParagraphs(u"/usr/share/man/zh_CN/man1"_s) << u"zh"_s << 95;
    QTest::addRow("Chinese handbook") << handbookParagraphs(u"zh-CN"_s) << u"zh"_s << 95;
    QTest::addRow("Japanese manual pages") << manualParagraphs(u"/usr/share/man/ja/man1"_s) << u"ja"_s << 95;
    QTest::addRow("Japanese handbook") << handbookParagraphs(u"ja-JP"_s) << u"ja"_s << 95;
    QTest::addRow("Portuguese fortunes") << fortunes(fortunesDir, {u"brasil"_s}) << u"pt"_s << 95;
    QTest::addRow("Portuguese manual pages") << manualParagraphs(u"/usr/share/man/pt_BR/man1"_s) << u"pt"_s << 95;
    QTest::addRow("Portuguese handbook") << handbookParagraphs(u"pt-BR"_s) << u"pt"_s << 95;
    QTest::addRow("Arabic handbook") << handbookParagraphs(u"ar-MA"_s) << u"ar"_s << 95;
}

// Each source gives 200 paragraphs, each judged on its own (the figure for single paragraphs),
// and all of them together as one book.
void TextLanguageTest::heldOutParagraphsAndBooks()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(QString, language);
    QFETCH(int, atLeastPercent);
    QVERIFY2(paragraphs.size() == paragraphsPerSource,
             "too few paragraphs: are the fortune and manual-page packages of scripts/setup-deps.sh installed?");
    const std::optional<std::string> wanted = language.toStdString();
    int right = 0;
    QStringList wrong;
    for (const QString &paragraph : paragraphs) {
        const auto found = identify(m_languages, paragraph);
        if (found == wanted)
            ++right;
        else if (wrong.size() < 3)
            wrong.append(QString::fromStdString(found.value_or("none")) + u": "_s + paragraph.left(80));
    }
    qInfo("%s: %d of %d paragraphs right", QTest::currentDataTag(), right, int(paragraphs.size()));
    QVERIFY2(right >= paragraphs.size() * atLeastPercent / 100, qPrintable(wrong.join(u"\n"_s)));
    QCOMPARE(identify(m_languages, paragraphs.join(u"\n\n"_s)), wanted);
}

void TextLanguageTest::textsTavroCannotReadAreNotNamed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("Dutch") << u"De kat zit de hele middag op de vensterbank en kijkt naar de regen. Morgen gaan wij "
                              u"met de fiets naar de markt om groenten, kaas en brood te kopen, als het weer het "
                              u"toelaat."_s;
    QTest::addRow("Persian, in the Arabic script") << u"کتاب روی میز است و من هر روز آن را می‌خوانم. امروز هوا بسیار "
                                                     u"خوب است و ما با دوستانمان به پارک می‌رویم."_s;
    QTest::addRow("Korean") << u"나는 매일 아침 공원에서 산책을 합니다. 오늘은 날씨가 정말 좋아서 친구들과 함께 "
                               u"도서관에 갔습니다."_s;
    QTest::addRow("Greek") << u"Η γάτα κάθεται όλο το απόγευμα στο παράθυρο και κοιτάζει τη βροχή που πέφτει στον "
                              u"κήπο."_s;
    QTest::addRow("two words") << u"Ja gut"_s;
    QTest::addRow("no letters") << u"1914 – 1918 · 42 · 7"_s;
}

void TextLanguageTest::textsTavroCannotReadAreNotNamed()
{
    QFETCH(QString, text);
    QCOMPARE(identify(m_languages, text), std::nullopt);
}

// A book whose first pages are a licence in another language is judged by its own text.
void TextLanguageTest::longTextIsJudgedByItsMiddle()
{
    const QString book = sampleBookText(u"sample_contes_francais"_s);
    const QString licence = sampleBookText(u"sample_first_world_war"_s).left(book.size() / 5);
    QCOMPARE(identify(m_languages, licence + book), std::optional<std::string>("fr"));
    const std::string sample = TextLanguageIdentifier::sampleOf((licence + book).toStdString());
    QVERIFY(sample.size() < 7000);
    QVERIFY(sample.find(licence.left(200).toStdString()) == std::string::npos);
}

QTEST_GUILESS_MAIN(TextLanguageTest)
#include "text_language_test.moc"
