#pragma once

#include "result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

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
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechEngine() override = default;

    /// With completion awaiting on, speak() completes when the utterance has finished or was
    /// stopped; otherwise as soon as it has started.
    virtual QCoro::Task<Result<void>> setAwaitCompletion(bool on) = 0;
    virtual QCoro::Task<Result<void>> setLanguage(const QString &locale) = 0;
    virtual QCoro::Task<Result<void>> setVolume(double volume) = 0;
    virtual QCoro::Task<Result<void>> setPitch(double pitch) = 0;
    /// The engine-neutral rate scale: 0.5 is the voice's normal pace, 1.0 about twice as fast.
    virtual QCoro::Task<Result<void>> setSpeechRate(double rate) = 0;
    virtual QCoro::Task<Result<void>> setVoice(const QString &name, const QString &locale) = 0;
    virtual QCoro::Task<Result<void>> speak(const QString &text) = 0;
    /// Ends the current utterance of this handle; completes once it has stopped.
    virtual QCoro::Task<Result<void>> stop() = 0;
    virtual QCoro::Task<QList<VoiceInfo>> voices() = 0;

Q_SIGNALS:
    void completed();
    void errorOccurred(const QString &message);
    /// The engine has reached the word between start and end (UTF-16 offsets into text).
    void progress(const QString &text, int start, int end, const QString &word);
};

/// Makes a new engine handle. The program installs the factory of the engine it chose at start-up;
/// tests install a scripted one.
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;
void setSpeechEngineFactory(SpeechEngineFactory factory);
/// A new handle from the installed factory; null when none is installed.
std::unique_ptr<SpeechEngine> createSpeechEngine();

} // namespace tavro
