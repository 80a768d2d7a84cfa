/*
 * Keeps each display and speech setting under its own text key in the "settings" store, with no
 * cached copy. Every getter reads the store through text, number or flag, which fall back to a
 * fixed default when the value is absent or of another type. Every setter goes through write.
 * Theme modes are stored as the words "system", "light" and "dark". bodyStyle combines the stored
 * family, size and line height into one ReadingStyle.
 */
#include "services/library/display_settings_service.h"

#include "store/store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSettings, "tavro.settings")

namespace tavro {

namespace {
const QString themeModeKey = u"themeMode"_s;
const QString fontFamilyKey = u"fontFamily"_s;
const QString fontSizeKey = u"fontSize"_s;
const QString lineHeightKey = u"lineHeight"_s;
const QString bookLanguageKey = u"bookLanguageTTS"_s;
const QString nativeLanguageKey = u"nativeLanguage"_s;
const QString windowWidthKey = u"windowWidth"_s;
const QString windowHeightKey = u"windowHeight"_s;
const QString pauseAfterSentenceKey = u"pauseAfterSentence"_s;
const QString shadowingGapKey = u"shadowingGap"_s;

// One key per locale, such as "voice_de-DE", so each locale keeps its own voice.
QString voiceKey(const QString &locale)
{
    return u"voice_"_s + locale;
}
} // namespace

DisplaySettingsService::DisplaySettingsService(QObject *parent) : QObject(parent) {}

Store &DisplaySettingsService::box()
{
    return Stores::lookup(u"settings"_s);
}

void DisplaySettingsService::write(const QString &key, const Value &value)
{
    // The store shows the value to reads at once; a failed write withdraws it later on its own,
    // so the task is started and left to finish by itself.
    [](QString key, Value value) -> QCoro::Task<> {
        const auto written = co_await box().put(StoreKey(key), value);
        if (!written)
            qCWarning(lcSettings) << "writing" << key << "failed:" << written.error().message;
    }(key, value);
    Q_EMIT changed();
}

QString DisplaySettingsService::text(const QString &key, const QString &fallback) const
{
    return box().get(key).asText().value_or(fallback);
}

double DisplaySettingsService::number(const QString &key, double fallback) const
{
    const Value value = box().get(key);
    // An integer-stored value is accepted too, so a size stored as 17 reads as 17.0 instead of
    // falling back to the default.
    if (const auto i = value.asInteger())
        return double(*i);
    return value.asReal().value_or(fallback);
}

bool DisplaySettingsService::flag(const QString &key) const
{
    // A missing or non-boolean value reads as false, the default of both flags.
    return box().get(key).asBool().value_or(false);
}

QString DisplaySettingsService::themeModeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::System:
        return u"system"_s;
    case ThemeMode::Light:
        return u"light"_s;
    case ThemeMode::Dark:
        // Dark breaks out to the final return, so a value outside the enum also gives "dark".
        break;
    }
    return u"dark"_s;
}

DisplaySettingsService::ThemeMode DisplaySettingsService::themeModeFromText(const QString &text)
{
    if (text == u"system"_s)
        return ThemeMode::System;
    if (text == u"light"_s)
        return ThemeMode::Light;
    // Any other text, an empty one included, means Dark, the same as the default themeMode reads
    // with.
    return ThemeMode::Dark;
}

DisplaySettingsService::ThemeMode DisplaySettingsService::themeMode() const
{
    return themeModeFromText(text(themeModeKey, u"dark"_s));
}

void DisplaySettingsService::setThemeMode(ThemeMode mode)
{
    write(themeModeKey, themeModeText(mode));
}

QString DisplaySettingsService::fontFamily() const
{
    return text(fontFamilyKey, u"Merriweather"_s);
}

void DisplaySettingsService::setFontFamily(const QString &family)
{
    write(fontFamilyKey, family);
}

double DisplaySettingsService::fontSize() const
{
    return number(fontSizeKey, 17.0);
}

void DisplaySettingsService::setFontSize(double size)
{
    write(fontSizeKey, size);
}

double DisplaySettingsService::lineHeight() const
{
    return number(lineHeightKey, 1.75);
}

void DisplaySettingsService::setLineHeight(double factor)
{
    write(lineHeightKey, factor);
}

QSizeF DisplaySettingsService::windowSize() const
{
    // A size never stored reads as 0 by 0, which QSizeF counts as empty.
    return QSizeF(number(windowWidthKey, 0), number(windowHeightKey, 0));
}

void DisplaySettingsService::setWindowSize(const QSizeF &size)
{
    // A size with a width or height of zero or less is not stored, so the last stored size stays.
    if (size.isEmpty())
        return;
    // Width and height are two writes, so changed() is emitted twice.
    write(windowWidthKey, size.width());
    write(windowHeightKey, size.height());
}

QString DisplaySettingsService::bookLanguageTTS() const
{
    return text(bookLanguageKey, u"de-DE"_s);
}

void DisplaySettingsService::setBookLanguageTTS(const QString &locale)
{
    write(bookLanguageKey, locale);
}

QString DisplaySettingsService::nativeLanguage() const
{
    return text(nativeLanguageKey, u"English"_s);
}

void DisplaySettingsService::setNativeLanguage(const QString &language)
{
    write(nativeLanguageKey, language);
}

bool DisplaySettingsService::pauseAfterSentence() const
{
    return flag(pauseAfterSentenceKey);
}

void DisplaySettingsService::setPauseAfterSentence(bool on)
{
    write(pauseAfterSentenceKey, on);
}

bool DisplaySettingsService::shadowingGap() const
{
    return flag(shadowingGapKey);
}

void DisplaySettingsService::setShadowingGap(bool on)
{
    write(shadowingGapKey, on);
}

std::optional<QString> DisplaySettingsService::voiceFor(const QString &locale) const
{
    return box().get(voiceKey(locale)).asText();
}

void DisplaySettingsService::setVoice(const QString &locale, const QString &voiceName)
{
    write(voiceKey(locale), voiceName);
}

ReadingStyle DisplaySettingsService::textStyleFor(const QString &family)
{
    static const QStringList serifs{u"Merriweather"_s, u"Lora"_s, u"Source Serif 4"_s};
    ReadingStyle style;
    // The match is exact: "Lora" stays Lora, while "lora" or "Arial" becomes Poppins.
    style.family = serifs.contains(family) ? family : u"Poppins"_s;
    return style;
}

ReadingStyle DisplaySettingsService::bodyStyle() const
{
    ReadingStyle style = textStyleFor(fontFamily());
    style.size = fontSize();
    style.lineHeight = lineHeight();
    return style;
}

} // namespace tavro
