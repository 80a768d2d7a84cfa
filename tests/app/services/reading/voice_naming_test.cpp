/*
 * Checks friendlyVoiceLabels, which maps each raw voice name to a display label, and
 * voiceSampleText, which picks a preview sentence by language code. Coded names ending in network
 * or local become Voice N · Enhanced or Standard. N is given to each code in order of first
 * appearance and is shared by its two forms. A name like de-DE-language becomes Default voice, and
 * anything else keeps its name. The near-miss rows show the pattern must match exactly.
 */
#include "services/reading/voice_naming.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class VoiceNamingTest : public QObject {
    Q_OBJECT
private slots:
    void labelsVoices_data();
    void labelsVoices();
    void sampleSentenceByLanguage_data();
    void sampleSentenceByLanguage();
};

void VoiceNamingTest::labelsVoices_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");

    // deb appears first and gets 1 for both its network and local forms, and deg gets 2.
    QTest::addRow("codes numbered by first appearance, both forms share one")
        << QStringList{u"de-de-x-deb-network"_s, u"de-de-x-deg-local"_s, u"de-de-x-deb-local"_s, u"de-DE-language"_s}
        << QStringList{u"Voice 1 · Enhanced"_s, u"Voice 2 · Standard"_s, u"Voice 1 · Standard"_s, u"Default voice"_s};
    // Coded names match in any case, numbering restarts with each list, and a plain name keeps its
    // name with no number.
    QTest::addRow("coded names ignore case; plain names keep no number")
        << QStringList{u"Microsoft Hedda"_s, u"DE-AT-X-Dea-NETWORK"_s, u"de-at-x-dea-local"_s, u"de-at-x-7b2-Local"_s}
        << QStringList{u"Microsoft Hedda"_s, u"Voice 1 · Enhanced"_s, u"Voice 1 · Standard"_s, u"Voice 2 · Standard"_s};
    // Only a lower-case language with an upper-case region makes the default voice.
    QTest::addRow("default voice needs exact case")
        << QStringList{u"de-de-language"_s, u"DE-DE-language"_s, u"de-DE-Language"_s}
        << QStringList{u"de-de-language"_s, u"DE-DE-language"_s, u"de-DE-Language"_s};
    // U+212A and U+017F are letters that Unicode case folding maps to k and s; a name with them
    // must still not match.
    QTest::addRow("near misses keep their names")
        << QStringList{u"de-de-x-deb-network\n"_s, u"de-DE-language\n"_s, u"de-de-x-de_b-local"_s,
                       u"de-de-x--local"_s, u"deu-de-x-deb-local"_s, u"de-de-x-deb-remote"_s,
                       u"de-de-x-deb-networ\u212A"_s, u"de-de-x-\u017Fab-local"_s}
        << QStringList{u"de-de-x-deb-network\n"_s, u"de-DE-language\n"_s, u"de-de-x-de_b-local"_s,
                       u"de-de-x--local"_s, u"deu-de-x-deb-local"_s, u"de-de-x-deb-remote"_s,
                       u"de-de-x-deb-networ\u212A"_s, u"de-de-x-\u017Fab-local"_s};
}

void VoiceNamingTest::labelsVoices()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    // The result is a hash keyed by name, so the labels are put back into input order; its size
    // shows every name has an entry, matched or not.
    const QHash<QString, QString> labelled = friendlyVoiceLabels(names);
    QCOMPARE(labelled.size(), names.size());
    QStringList inOrder;
    for (const QString &name : names)
        inOrder.append(labelled.value(name));
    QCOMPARE(inOrder, labels);
}

void VoiceNamingTest::sampleSentenceByLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sentence");
    QTest::addRow("German") << u"de"_s << u"Hallo, so klingt diese Stimme."_s;
    QTest::addRow("Chinese with an ASCII comma") << u"zh"_s << u"你好,这就是这个声音的样子。"_s;
    // A code with no sentence of its own falls back to English.
    QTest::addRow("no row: English") << u"ko"_s << u"Hello, this is what this voice sounds like."_s;
}

void VoiceNamingTest::sampleSentenceByLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, sentence);
    QCOMPARE(voiceSampleText(code), sentence);
}

QTEST_GUILESS_MAIN(VoiceNamingTest)
#include "voice_naming_test.moc"
