#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace tavro {

/// What the Settings tab offers besides the display settings themselves: the options of its
/// pickers, the labels and steps of its sliders, and the support mail and privacy page links. The
/// two addresses are build settings. For QML a singleton: it holds nothing of its own.
class SettingsChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
    Q_PROPERTY(QStringList nativeLanguages READ nativeLanguages CONSTANT)
    /// The book languages in their fixed order, each {name, locale}.
    Q_PROPERTY(QVariantList bookLanguages READ bookLanguages CONSTANT)
    Q_PROPERTY(QUrl supportMailUrl READ supportMailUrl CONSTANT)
    Q_PROPERTY(QString supportEmailAddress READ supportEmailAddress CONSTANT)
    Q_PROPERTY(QUrl privacyPageUrl READ privacyPageUrl CONSTANT)

public:
    explicit SettingsChoices(QObject *parent = nullptr);

    QStringList fontFamilies() const;
    QStringList nativeLanguages() const;
    QVariantList bookLanguages() const;
    QString supportEmailAddress() const;
    QUrl supportMailUrl() const { return mailtoUrl(supportEmailAddress(), QStringLiteral("TAVRO support")); }
    QUrl privacyPageUrl() const;

    /// "17px": the size rounded to whole pixels.
    Q_INVOKABLE static QString fontSizeLabel(double size);
    /// The factor as the slider holds it, to the hundredth: "1.8", and "1.75" between two tenths.
    Q_INVOKABLE static QString lineHeightLabel(double factor);

    /// One step of a slider that goes from `from` to `to` in `divisions` equal steps.
    Q_INVOKABLE static double stepSize(double from, double to, int divisions);
    /// The step of such a slider nearest to a value, also to one between steps (the keys move by
    /// a step from wherever the value is), held to the ends and without binary drift: four steps
    /// of a tenth from 1.3 are 1.7, not 1.7000000000000002.
    Q_INVOKABLE static double snapToStep(double value, double from, double to, int divisions);

    /// A book language's name for its speech locale ("de-DE" gives "German"); an unknown locale
    /// as it is.
    Q_INVOKABLE static QString bookLanguageName(const QString &locale);

    /// The typeface family that draws a reading font's name (its reading style's family).
    Q_INVOKABLE static QString readingFamilyFor(const QString &fontName);

    /// Hand the links to the system's mail program and web browser, and say in the user's words
    /// what happened. Where the system has no program for the link, the address goes to the
    /// clipboard and the text says where to write or go instead.
    Q_INVOKABLE QString openSupportMail() const;
    Q_INVOKABLE QString openPrivacyPage() const;

    /// A mailto link (RFC 6068) to one address with a subject, percent-encoded where needed.
    static QUrl mailtoUrl(const QString &address, const QString &subject);
};

} // namespace tavro
