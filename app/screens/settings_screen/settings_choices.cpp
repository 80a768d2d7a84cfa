#include "screens/settings_screen/settings_choices.h"

#include "core/languages.h"
#include "services/library/display_settings_service.h"
#include "theme/font_provider.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavro {

SettingsChoices::SettingsChoices(QObject *parent) : QObject(parent) {}

QStringList SettingsChoices::fontFamilies() const
{
    return {u"Poppins"_s, u"Merriweather"_s, u"Lora"_s, u"Source Serif 4"_s};
}

QStringList SettingsChoices::nativeLanguages() const
{
    return tavro::nativeLanguages();
}

QVariantList SettingsChoices::bookLanguages() const
{
    QVariantList list;
    for (const TtsLanguage &language : ttsLanguages())
        list.append(QVariantMap{{u"name"_s, language.name}, {u"locale"_s, language.locale}});
    return list;
}

QString SettingsChoices::bookLanguageName(const QString &locale)
{
    return languageNameForLocale(locale).value_or(locale);
}

QString SettingsChoices::supportEmailAddress() const
{
    return QStringLiteral(TAVRO_SUPPORT_EMAIL);
}

QUrl SettingsChoices::privacyPageUrl() const
{
    return QUrl(QStringLiteral(TAVRO_PRIVACY_PAGE_URL));
}

QString SettingsChoices::fontSizeLabel(double size)
{
    return QString::number(std::lround(size)) + u"px"_s;
}

QString SettingsChoices::lineHeightLabel(double factor)
{
    // The slider's steps are tenths, but the default 1.75 lies between two of them, and a label
    // rounded to a tenth would say 1.8 while a screen reader reads the slider's 1.75.
    const double hundredths = std::round(factor * 100);
    const bool onATenth = std::fmod(hundredths, 10.0) == 0;
    return QString::number(hundredths / 100, 'f', onATenth ? 1 : 2);
}

double SettingsChoices::stepSize(double from, double to, int divisions)
{
    return (to - from) / divisions;
}

double SettingsChoices::snapToStep(double value, double from, double to, int divisions)
{
    // Both roundings to six decimals take out the drift of a step that has no exact binary form:
    // 1.75 is 4.499999999999999 steps of 0.1 from 1.3, and must count as four and a half.
    const auto toMillionths = [](double x) { return std::round(x * 1e6) / 1e6; };
    const double step = stepSize(from, to, divisions);
    const double steps = std::clamp(std::round(toMillionths((value - from) / step)), 0.0, double(divisions));
    return toMillionths(from + steps * step);
}

QString SettingsChoices::readingFamilyFor(const QString &fontName)
{
    return FontProvider::family(DisplaySettingsService::textStyleFor(fontName).family);
}

QString SettingsChoices::openSupportMail() const
{
    const QString address = supportEmailAddress();
    if (QDesktopServices::openUrl(supportMailUrl()))
        return u"Opening your mail program to write to %1."_s.arg(address);
    QGuiApplication::clipboard()->setText(address);
    return u"No mail program is set up. Write to %1 — the address is copied."_s.arg(address);
}

QString SettingsChoices::openPrivacyPage() const
{
    const QString page = privacyPageUrl().toString();
    if (QDesktopServices::openUrl(privacyPageUrl()))
        return u"Opening the privacy policy in your web browser."_s;
    QGuiApplication::clipboard()->setText(page);
    return u"No web browser is set up. The privacy policy is at %1 — the link is copied."_s.arg(page);
}

QUrl SettingsChoices::mailtoUrl(const QString &address, const QString &subject)
{
    // RFC 6068: the address and the header value are percent-encoded UTF-8; a space is %20, never "+".
    const QByteArray addressPart = QUrl::toPercentEncoding(address, "@!$'()*+,;:");
    const QByteArray subjectPart = QUrl::toPercentEncoding(subject);
    return QUrl::fromEncoded("mailto:" + addressPart + "?subject=" + subjectPart, QUrl::StrictMode);
}

} // namespace tavro
