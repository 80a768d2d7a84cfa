/*
 * Checks classifyVoiceGender, which labels a voice name Female, Male or Unknown by looking for
 * name fragments from femaleVoiceNames and maleVoiceNames. The rows fix the order of checks: the
 * words female and male come first, then female fragments, then male fragments. Matching ignores
 * case and finds fragments inside longer words.
 */
#include "services/reading/voice_gender.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class VoiceGenderTest : public QObject {
    Q_OBJECT
private slots:
    void classifiesByName_data();
    void classifiesByName();
    void fragmentListsAreLowerCase();
};

void VoiceGenderTest::classifiesByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VoiceGender>("gender");
    QTest::addRow("female fragment") << u"Microsoft Hedda Desktop"_s << VoiceGender::Female;
    QTest::addRow("male fragment") << u"Microsoft Stefan"_s << VoiceGender::Male;
    // Stefanie contains Stefan, which the row above classifies male; Female here shows female
    // fragments are tried before male ones.
    QTest::addRow("female fragments come first") << u"Stefanie (Natural)"_s << VoiceGender::Female;
    QTest::addRow("fragments match inside words") << u"Alexandra"_s << VoiceGender::Male;
    // Female wins although the name also contains male, and the word male beats the name Anna in
    // the next row.
    QTest::addRow("\"female\" although it contains \"male\"") << u"English Male-Female mix"_s << VoiceGender::Female;
    QTest::addRow("\"male\" before any fragment") << u"Anna male"_s << VoiceGender::Male;
    QTest::addRow("case does not matter") << u"FEMALE VOICE"_s << VoiceGender::Female;
    QTest::addRow("hyphenated fragment") << u"Microsoft Ting-Ting"_s << VoiceGender::Female;
    QTest::addRow("last male fragment") << u"Fred"_s << VoiceGender::Male;
    QTest::addRow("nothing known") << u"German+Gene"_s << VoiceGender::Unknown;
    QTest::addRow("empty name") << QString() << VoiceGender::Unknown;
}

void VoiceGenderTest::classifiesByName()
{
    QFETCH(QString, name);
    QFETCH(VoiceGender, gender);
    QCOMPARE(classifyVoiceGender(name), gender);
}

void VoiceGenderTest::fragmentListsAreLowerCase()
{
    // The case-insensitive rows above depend on the fragment lists being stored lower-case, which
    // this checks.
    for (const QString &fragment : femaleVoiceNames() + maleVoiceNames())
        QCOMPARE(fragment, fragment.toLower());
}

QTEST_GUILESS_MAIN(VoiceGenderTest)
#include "voice_gender_test.moc"
