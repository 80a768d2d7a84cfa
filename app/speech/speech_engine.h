#pragma once

#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>

namespace tavro {

/// One voice as an engine lists it. The name is the voice's identity: it is stored per locale
/// and handed back to the engine to select the voice.
struct VoiceInfo {
    QString name;
    QString locale; ///< "de-DE"-like
};

/// One client handle on a speech engine. Each handle receives the completion, error and progress
/// events of its own utterances only; several handles may share one underlying engine.
/// Every operation is asynchronous and completes on the thread the handle lives on.
///
/// The base keeps what every engine does alike: the completion mode, the language and voice
/// settings with their rule (a chosen voice stays while the language stays), the numbering of
/// utterances and the wait for their end. An engine numbers each utterance with beginUtterance(),
/// reports its end with announceEnd() (after completed() or errorOccurred(), or alone when it was
/// stopped or replaced) and returns awaitEnd() from speak(). An engine must halt its own output in
/// its destructor; the base destructor then wakes a speak() still waiting.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechEngine() override;

    /// With completion awaiting on, speak() completes when the utterance has finished or was
    /// stopped; otherwise as soon as it has started.
    virtual QCoro::Task<Result<void>> setAwaitCompletion(bool on);
    /// Keeps the chosen voice when the language code stays (de-DE to de-AT); forgets it otherwise.
    virtual QCoro::Task<Result<void>> setLanguage(const QString &locale);
    virtual QCoro::Task<Result<void>> setVolume(double volume) = 0;
    virtual QCoro::Task<Result<void>> setPitch(double pitch) = 0;
    /// The engine-neutral rate scale: 0.5 is the voice's normal pace, 1.0 about twice as fast.
    virtual QCoro::Task<Result<void>> setSpeechRate(double rate) = 0;
    /// Chooses a voice by name for locale; an empty locale keeps the current one.
    virtual QCoro::Task<Result<void>> setVoice(const QString &name, const QString &locale);
    virtual QCoro::Task<Result<void>> speak(const QString &text) = 0;
    /// Ends the current utterance of this handle; completes once it has stopped.
    virtual QCoro::Task<Result<void>> stop() = 0;
    virtual QCoro::Task<QList<VoiceInfo>> voices() = 0;

    /// Whether nothing of this handle's is under way: every utterance has ended and nothing is
    /// left running (a playback clock, say) that could still report an event for one. A handle
    /// is quiet once its stop() has completed; what it had already queued is delivered before
    /// anything queued after that.
    virtual bool isQuiet() const { return m_endedUtterance == m_utterance; }

Q_SIGNALS:
    void completed();
    void errorOccurred(const QString &message);
    /// The engine has reached the word between start and end (UTF-16 offsets into text).
    void progress(const QString &text, int start, int end, const QString &word);

protected:
    /// The locale to speak in ("de-DE"-like; empty: the engine's default).
    const QString &locale() const { return m_locale; }
    /// The chosen voice; empty: the locale's default voice.
    const QString &voiceName() const { return m_voiceName; }

    /// Numbers a new utterance (counting up from 1) and makes it the current one.
    quint64 beginUtterance() { return ++m_utterance; }
    /// The number of the latest utterance; 0 before the first.
    quint64 currentUtterance() const { return m_utterance; }
    /// Records that the utterance has ended and wakes the speak() waiting for it.
    void announceEnd(quint64 utterance);
    /// What speak() returns once its utterance is under way: with completion awaiting on, waits
    /// until the utterance has ended. Reads nothing of the handle after suspending, so the handle
    /// may be destroyed meanwhile.
    QCoro::Task<Result<void>> awaitEnd(quint64 utterance);

private:
    struct EndWait;
    class EndAwaiter;
    /// Resumes the waiting speak() once, from the event loop and never from inside the engine's
    /// own call, whether or not the handle still exists by then.
    static void resumeLater(const std::shared_ptr<EndWait> &wait);

    QList<std::shared_ptr<EndWait>> m_endWaits;
    bool m_awaitCompletion = false;
    QString m_locale;
    QString m_voiceName;
    QString m_voiceLocale; ///< the locale the chosen voice was set for
    quint64 m_utterance = 0;
    quint64 m_endedUtterance = 0; ///< number of the latest utterance that has ended
};

/// Makes a new engine handle. The program installs the factory of the engine it chose at start-up;
/// tests install a scripted one.
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;
void setSpeechEngineFactory(SpeechEngineFactory factory);
/// A new handle from the installed factory; null when none is installed.
std::unique_ptr<SpeechEngine> createSpeechEngine();

} // namespace tavro
