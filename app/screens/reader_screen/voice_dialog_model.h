#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace tavro {

class ReaderViewModel;

/// The state of one opening of the "Language & Voice" dialog: the learner's language, the book's
/// speech locale, the voices listed for it and the chosen voice. It reaches the reader and the
/// settings only through save(); a voice listing that completes after close() is dropped, and of
/// two overlapping listings the one that completes last wins.
class VoiceDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList nativeLanguages READ nativeLanguages CONSTANT)
    Q_PROPERTY(QStringList bookLanguages READ bookLanguages CONSTANT)
    Q_PROPERTY(int nativeIndex READ nativeIndex NOTIFY changed)
    Q_PROPERTY(int bookLanguageIndex READ bookLanguageIndex NOTIFY changed)
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(QString voice READ voice NOTIFY changed)
    Q_PROPERTY(QStringList voices READ voices NOTIFY changed)
    Q_PROPERTY(QStringList voiceLabels READ voiceLabels NOTIFY changed)
    Q_PROPERTY(int voiceIndex READ voiceIndex NOTIFY changed)
    Q_PROPERTY(QString voiceText READ voiceText NOTIFY changed)
    Q_PROPERTY(bool hasFemale READ hasFemale NOTIFY changed)
    Q_PROPERTY(bool hasMale READ hasMale NOTIFY changed)
    Q_PROPERTY(bool femaleSelected READ femaleSelected NOTIFY changed)
    Q_PROPERTY(bool maleSelected READ maleSelected NOTIFY changed)

public:
    using QObject::QObject;

    /// Opening: the reader's languages and voices, and the voice stored for its locale.
    Q_INVOKABLE void begin(const QString &nativeLanguage, const QString &locale, const QString &voice,
                           const QStringList &voices);
    Q_INVOKABLE void close() { m_open = false; }

    Q_INVOKABLE void chooseNativeLanguage(int index);
    /// Lists the voices of that book language; the dialog takes the locale when they arrive.
    Q_INVOKABLE void chooseBookLanguage(int index);
    /// Makes the first listed voice of that gender the dialog's voice.
    Q_INVOKABLE void chooseGender(bool female);
    Q_INVOKABLE void chooseVoice(int index);
    /// Pauses the reader's reading if it plays, then speaks the sample with the dialog's voice.
    Q_INVOKABLE void playSample(tavro::ReaderViewModel *reader);
    /// Hands the dialog's state to the reader (languages, voice, voice list) and closes.
    Q_INVOKABLE void save(tavro::ReaderViewModel *reader);

    QStringList nativeLanguages() const;
    QStringList bookLanguages() const;
    int nativeIndex() const;
    int bookLanguageIndex() const;
    QString locale() const { return m_locale; }
    QString voice() const { return m_voice; }
    QStringList voices() const { return m_voices; }
    QStringList voiceLabels() const;
    int voiceIndex() const { return int(m_voices.indexOf(m_voice)); }
    QString voiceText() const;
    bool hasFemale() const;
    bool hasMale() const;
    bool femaleSelected() const;
    bool maleSelected() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> listVoices(QString locale);

    bool m_open = false;
    QString m_nativeLanguage;
    QString m_locale;
    QString m_voice;
    QStringList m_voices;
};

} // namespace tavro
