#pragma once

#include "store/value.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavro {

class Store;

/// The style of the reading text: a typeface by family name, its size and line height.
/// Sets no colour and no weight; the reader chooses those per sentence.
struct ReadingStyle {
    Q_GADGET
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
public:
    QString family;
    double size = 0;
    double lineHeight = 0; ///< a multiple of the font size; 0 when not set
    friend bool operator==(const ReadingStyle &, const ReadingStyle &) = default;
};

/// Every choice about how books look and sound, read from the "settings" store on every access.
/// Each write stores the value (not awaited; visible to reads at once) and then emits changed()
/// synchronously, even when the value did not change.
class DisplaySettingsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(ThemeMode themeMode READ themeMode WRITE setThemeMode NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
    Q_PROPERTY(QString bookLanguageTTS READ bookLanguageTTS WRITE setBookLanguageTTS NOTIFY changed)
    Q_PROPERTY(QString nativeLanguage READ nativeLanguage WRITE setNativeLanguage NOTIFY changed)
    Q_PROPERTY(tavro::ReadingStyle bodyStyle READ bodyStyle NOTIFY changed)

public:
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    explicit DisplaySettingsService(QObject *parent = nullptr);

    ThemeMode themeMode() const;
    void setThemeMode(ThemeMode mode);
    QString fontFamily() const;
    void setFontFamily(const QString &family);
    double fontSize() const;
    void setFontSize(double size);
    double lineHeight() const;
    void setLineHeight(double factor);
    QString bookLanguageTTS() const;
    void setBookLanguageTTS(const QString &locale);
    QString nativeLanguage() const;
    void setNativeLanguage(const QString &language);
    /// Listening drills: reading pauses at every sentence end; off by default.
    bool pauseAfterSentence() const;
    void setPauseAfterSentence(bool on);
    /// With the pause after each sentence: a gap as long as the sentence took, then reading goes
    /// on by itself; off by default.
    bool shadowingGap() const;
    void setShadowingGap(bool on);

    /// The voice chosen for exactly this locale text; nothing when none was chosen.
    std::optional<QString> voiceFor(const QString &locale) const;
    /// The same as a text for QML: empty when no voice was chosen.
    Q_INVOKABLE QString voiceNameFor(const QString &locale) const { return voiceFor(locale).value_or(QString()); }
    Q_INVOKABLE void setVoice(const QString &locale, const QString &voiceName);

    /// The window's size when it was last closed, in device-independent pixels; empty before the
    /// first close.
    Q_INVOKABLE QSizeF windowSize() const;
    Q_INVOKABLE void setWindowSize(const QSizeF &size);

    ReadingStyle bodyStyle() const;
    /// The reading typeface of a stored family name: the three serif families by exact name,
    /// Poppins for anything else.
    static ReadingStyle textStyleFor(const QString &family);

    static QString themeModeText(ThemeMode mode);
    static ThemeMode themeModeFromText(const QString &text);

Q_SIGNALS:
    /// Emitted after every write, before the setter returns.
    void changed();

private:
    static Store &box();
    void write(const QString &key, const Value &value);
    QString text(const QString &key, const QString &fallback) const;
    double number(const QString &key, double fallback) const;
    bool flag(const QString &key) const;
};

} // namespace tavro
