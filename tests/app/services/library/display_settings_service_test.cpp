/*
 * Checks DisplaySettingsService against a sandboxed "settings" store. init opens a fresh
 * StoreSandbox for every test and cleanup drops it. put seeds keys, and a service built afterwards
 * reads them. Data rows name either a stored key and a Qt property read back by name, or a Write
 * callable together with the store key and value it must leave behind. Other tests cover the
 * typeface fallback of bodyStyle and textStyleFor, voices kept per locale, and agreement between
 * the language tables.
 */
#include "core/languages.h"
#include "services/library/display_settings_service.h"
#include "store/store.h"
#include "tests/support/store_sandbox.h"
#include "tests/support/value_printers.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

using Mode = DisplaySettingsService::ThemeMode;
using Write = std::function<void(DisplaySettingsService &)>;
// Registering the std::function alias lets a QTest data column carry a setter call, so one test
// body can check every setter.
Q_DECLARE_METATYPE(Write)

class DisplaySettingsServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freshInstallationReadsTheDefaults();
    void storedValuesAreRead_data();
    void storedValuesAreRead();
    void writeStoresTheValueAndNotifiesAtOnce_data();
    void writeStoresTheValueAndNotifiesAtOnce();
    void readingTypefaceByFamilyName_data();
    void readingTypefaceByFamilyName();
    void bodyStyleCombinesFamilySizeAndLineHeight();
    void voiceIsKeptPerExactLocale();
    void languageTables();

private:
    // QVERIFY returns only from this helper, so a failed put marks the test failed while the
    // caller runs on.
    void put(const QString &key, const Value &value) { QVERIFY(m_stores->put(u"settings"_s, key, value)); }
    std::unique_ptr<StoreSandbox> m_stores;
};

void DisplaySettingsServiceTest::init()
{
    // A new sandbox for each test and each data row, so no stored value leaks from one case into
    // the next.
    m_stores = std::make_unique<StoreSandbox>();
    QVERIFY(m_stores->open(u"settings"_s));
}

void DisplaySettingsServiceTest::cleanup()
{
    m_stores.reset();
}

void DisplaySettingsServiceTest::freshInstallationReadsTheDefaults()
{
    // Nothing was put, so every getter shows its default.
    DisplaySettingsService settings;
    QCOMPARE(settings.themeMode(), Mode::Dark);
    QCOMPARE(settings.fontFamily(), u"Merriweather"_s);
    QCOMPARE(settings.fontSize(), 17.0);
    QCOMPARE(settings.lineHeight(), 1.75);
    QCOMPARE(settings.bookLanguageTTS(), u"de-DE"_s);
    QCOMPARE(settings.nativeLanguage(), u"English"_s);
    // No locale offered for speech has a voice until setVoice stores one.
    for (const auto &language : ttsLanguages())
        QVERIFY(!settings.voiceFor(language.locale));
}

void DisplaySettingsServiceTest::storedValuesAreRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Value>("stored");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // Wraps the enum so the expected QVariant holds the same type that property() returns for
    // themeMode.
    const auto mode = [](Mode m) { return QVariant::fromValue(m); };
    QTest::addRow("system") << u"themeMode"_s << Value(u"system"_s) << u"themeMode"_s << mode(Mode::System);
    QTest::addRow("light") << u"themeMode"_s << Value(u"light"_s) << u"themeMode"_s << mode(Mode::Light);
    // Theme names are matched regardless of case, and a name that is not recognised reads as Dark.
    QTest::addRow("Dark in capitals reads dark") << u"themeMode"_s << Value(u"Dark"_s) << u"themeMode"_s << mode(Mode::Dark);
    QTest::addRow("unknown mode reads dark") << u"themeMode"_s << Value(u"sepia"_s) << u"themeMode"_s << mode(Mode::Dark);
    // An integer in the store is read as a real, so 18 gives 18.0.
    QTest::addRow("integer font size reads as real") << u"fontSize"_s << Value(18) << u"fontSize"_s << QVariant(18.0);
    QTest::addRow("real line height") << u"lineHeight"_s << Value(1.3) << u"lineHeight"_s << QVariant(1.3);
    QTest::addRow("integer line height") << u"lineHeight"_s << Value(2) << u"lineHeight"_s << QVariant(2.0);
    // The fontFamily property gives back the stored name as it is; only bodyStyle falls back for a
    // family that is not offered.
    QTest::addRow("unoffered family is returned unchanged") << u"fontFamily"_s << Value(u"Comic"_s) << u"fontFamily"_s << QVariant(u"Comic"_s);
    QTest::addRow("book language") << u"bookLanguageTTS"_s << Value(u"fr-FR"_s) << u"bookLanguageTTS"_s << QVariant(u"fr-FR"_s);
    QTest::addRow("own language") << u"nativeLanguage"_s << Value(u"Polish"_s) << u"nativeLanguage"_s << QVariant(u"Polish"_s);
}

void DisplaySettingsServiceTest::storedValuesAreRead()
{
    QFETCH(QString, key);
    QFETCH(Value, stored);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    put(key, stored);

    DisplaySettingsService settings;
    // toLatin1 turns the property name into the byte string QObject::property expects, and the
    // lookup goes through the class's Qt meta-object.
    QCOMPARE(settings.property(property.toLatin1()), expected);
}

void DisplaySettingsServiceTest::writeStoresTheValueAndNotifiesAtOnce_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Value>("stored");

    QTest::addRow("theme mode") << Write([](auto &s) { s.setThemeMode(Mode::Light); }) << u"themeMode"_s << Value(u"light"_s);
    QTest::addRow("dark again is written as dark") << Write([](auto &s) { s.setThemeMode(Mode::Dark); }) << u"themeMode"_s << Value(u"dark"_s);
    QTest::addRow("system") << Write([](auto &s) { s.setThemeMode(Mode::System); }) << u"themeMode"_s << Value(u"system"_s);
    QTest::addRow("font family") << Write([](auto &s) { s.setFontFamily(u"Lora"_s); }) << u"fontFamily"_s << Value(u"Lora"_s);
    // setFontSize takes the integer 21 and the store holds the real 21.0.
    QTest::addRow("font size") << Write([](auto &s) { s.setFontSize(21); }) << u"fontSize"_s << Value(21.0);
    QTest::addRow("line height") << Write([](auto &s) { s.setLineHeight(1.5); }) << u"lineHeight"_s << Value(1.5);
    QTest::addRow("book language") << Write([](auto &s) { s.setBookLanguageTTS(u"ja-JP"_s); }) << u"bookLanguageTTS"_s << Value(u"ja-JP"_s);
    QTest::addRow("own language") << Write([](auto &s) { s.setNativeLanguage(u"Dutch"_s); }) << u"nativeLanguage"_s << Value(u"Dutch"_s);
    // A voice is stored under "voice_" followed by the exact locale.
    QTest::addRow("voice") << Write([](auto &s) { s.setVoice(u"de-DE"_s, u"German+Gene"_s); }) << u"voice_de-DE"_s << Value(u"German+Gene"_s);
    // Writing the value the service already has still writes and notifies, so no setter skips an
    // unchanged value.
    QTest::addRow("unchanged default still notifies") << Write([](auto &s) { s.setFontSize(17); }) << u"fontSize"_s << Value(17.0);
}

void DisplaySettingsServiceTest::writeStoresTheValueAndNotifiesAtOnce()
{
    QFETCH(Write, write);
    QFETCH(QString, key);
    QFETCH(Value, stored);

    DisplaySettingsService settings;
    // The listener sees the new value already: the store shows it before the notification.
    Value seenByListener;
    int notifications = 0;
    // The handler reads the key straight from the store registry, so it shows what had been
    // written by the time changed was emitted.
    connect(&settings, &DisplaySettingsService::changed, this, [&] {
        ++notifications;
        seenByListener = Stores::lookup(u"settings"_s).get(key);
    });

    write(settings);
    // One write gives exactly one changed signal.
    QCOMPARE(notifications, 1);
    QCOMPARE(seenByListener, stored);

    write(settings); // the same value again
    QCOMPARE(notifications, 2);
}

void DisplaySettingsServiceTest::readingTypefaceByFamilyName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("family");
    QTest::addRow("Merriweather") << u"Merriweather"_s << u"Merriweather"_s;
    QTest::addRow("Lora") << u"Lora"_s << u"Lora"_s;
    QTest::addRow("Source Serif 4") << u"Source Serif 4"_s << u"Source Serif 4"_s;
    QTest::addRow("Poppins") << u"Poppins"_s << u"Poppins"_s;
    // Family names are matched exactly, case included; "lora", an unoffered name and an empty one
    // all read as the fallback family.
    QTest::addRow("lower-case name is not matched") << u"lora"_s << u"Poppins"_s;
    QTest::addRow("unoffered name") << u"Times New Roman"_s << u"Poppins"_s;
    QTest::addRow("empty") << QString() << u"Poppins"_s;
}

void DisplaySettingsServiceTest::readingTypefaceByFamilyName()
{
    QFETCH(QString, stored);
    QFETCH(QString, family);
    put(u"fontFamily"_s, stored);

    DisplaySettingsService settings;
    QCOMPARE(settings.bodyStyle().family, family);
    // The static textStyleFor applies the same mapping without a service instance.
    QCOMPARE(DisplaySettingsService::textStyleFor(stored).family, family);
    QCOMPARE(DisplaySettingsService::textStyleFor(stored).size, 0.0); // names only the typeface
}

void DisplaySettingsServiceTest::bodyStyleCombinesFamilySizeAndLineHeight()
{
    DisplaySettingsService settings;
    // The defaults of family, size and line height, put together in one ReadingStyle.
    QCOMPARE(settings.bodyStyle(), (ReadingStyle{u"Merriweather"_s, 17.0, 1.75}));

    settings.setFontFamily(u"Source Serif 4"_s);
    settings.setFontSize(22);
    settings.setLineHeight(2.2);
    // bodyStyle follows the setters at once, with no new service, and the integer 22 is held as
    // 22.0.
    QCOMPARE(settings.bodyStyle(), (ReadingStyle{u"Source Serif 4"_s, 22.0, 2.2}));
}

void DisplaySettingsServiceTest::voiceIsKeptPerExactLocale()
{
    DisplaySettingsService settings;
    settings.setVoice(u"de-DE"_s, u"German"_s);

    QCOMPARE(settings.voiceFor(u"de-DE"_s), u"German"_s);
    // Voices are looked up by the exact locale string, so another region, the bare language or a
    // different case finds nothing.
    QVERIFY(!settings.voiceFor(u"de-AT"_s));
    QVERIFY(!settings.voiceFor(u"de"_s));
    QVERIFY(!settings.voiceFor(u"de-de"_s));
}

void DisplaySettingsServiceTest::languageTables()
{
    // The tables must agree: every book language has a name, and its locale a two-letter language.
    for (const TtsLanguage &language : ttsLanguages()) {
        // Each speech locale maps back to the same name that ttsLanguages gives it.
        QCOMPARE(languageNameForLocale(language.locale), std::optional<QString>(language.name));
        QCOMPARE(languageCode(language.locale).size(), 2);
    }
    QCOMPARE(languageCode(u"pt-BR"_s), u"pt"_s);
    // languageCode keeps only the part before the region and lowercases it, so "pt-BR" gives "pt"
    // and "EN" gives "en".
    QCOMPARE(languageCode(u"EN"_s), u"en"_s);
    QCOMPARE(languageNameForLocale(u"zh-CN"_s), u"Chinese"_s);
    // A name is found only for a full locale such as "zh-CN", not for the bare language.
    QVERIFY(!languageNameForLocale(u"zh"_s));
}

QTEST_GUILESS_MAIN(DisplaySettingsServiceTest)
#include "display_settings_service_test.moc"
