#pragma once

#include "speech/speech_engine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVoice>

#include <chrono>

class QTextToSpeech;

namespace tavro {

class SystemSpeechEngine;

/// Announces the end of the shared engine's creation; an implementation detail of SystemSpeech.
class SystemSpeechCreation : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

/// What one handle wants the shared QTextToSpeech to use for its next utterance.
struct SystemSpeechSettings {
    QString locale;    ///< "de-DE"-like; empty: the engine's default
    QString voiceName; ///< empty: the locale's first voice
    double rate = 0;   ///< QTextToSpeech's scale, -1..1
    double pitch = 0;  ///< -1..1
    double volume = 1; ///< 0..1
};

/// The process's one QTextToSpeech, shared by every SystemSpeechEngine handle.
///
/// One instance because constructing QTextToSpeech with speech-dispatcher blocks for a second or
/// more while it lists every voice, and because its plugin reports state changes to all instances
/// alike. It is built on a short-lived worker thread and then moved to the GUI thread, so nobody
/// waits for it with a frozen window. It tracks which handle's utterance is current and passes the
/// end of that utterance to that handle only.
class SystemSpeech : public QObject {
    Q_OBJECT
public:
    /// The shared instance, creating it on first use; null when the platform has no working speech
    /// engine, or when it is not ready within limit (creation then continues in the background).
    static QCoro::Task<SystemSpeech *> shared(std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

    /// Every voice of every locale, in the engine's order, with "de-DE"-like locales.
    const QList<VoiceInfo> &voices() const { return m_voices; }

    /// Makes handle's utterance the current one (ending any other handle's) and speaks text.
    void speak(SystemSpeechEngine *handle, const QString &text, const SystemSpeechSettings &settings);
    /// Stops handle's utterance if it is the current one; completes once the engine is ready again
    /// (at most after a short limit: speech-dispatcher may be stuck).
    QCoro::Task<void> stop(SystemSpeechEngine *handle);

Q_SIGNALS:
    void engineReady();

private:
    SystemSpeech(QTextToSpeech *speech, QList<VoiceInfo> voices, QHash<QString, QList<QVoice>> voicesByLocale);
    void apply(const SystemSpeechSettings &settings);
    void onStateChanged(int state);
    void endCurrent(bool completed, const QString &error = {});

    QTextToSpeech *m_speech;
    QList<VoiceInfo> m_voices;
    QHash<QString, QList<QVoice>> m_voicesByLocale; ///< key: QLocale::name(), "de_DE"
    QPointer<SystemSpeechEngine> m_owner;
    bool m_ownerStarted = false; ///< the engine has begun speaking the current utterance
    SystemSpeechSettings m_applied;
    bool m_anyApplied = false;
};

} // namespace tavro
