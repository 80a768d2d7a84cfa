/*
 * Chooses which speech engine this run uses and installs a factory that creates it. An environment
 * override is honoured first. Otherwise the shared system engine is awaited for up to systemLimit
 * and used only if it exists and lists voices; in every other case the built-in engine is
 * installed. Each path ends in install, which sets the factory and logs why that engine was
 * chosen.
 */
#include "speech/speech_engine_choice.h"

#include "speech/espeak_speech_engine.h"
#include "speech/speech_engine.h"
#include "speech/speech_log.h"
#include "speech/system_speech.h"
#include "speech/system_speech_engine.h"

namespace tavro {

namespace {

void install(SpeechEngineKind kind, const char *reason)
{
    if (kind == SpeechEngineKind::System) {
        setSpeechEngineFactory([] { return std::make_unique<SystemSpeechEngine>(); });
        qCInfo(lcSpeech) << "Speaking with the system's voices:" << reason;
    } else {
        setSpeechEngineFactory([] { return std::make_unique<EspeakSpeechEngine>(); });
        EspeakSpeechEngine::warmUp();
        qCInfo(lcSpeech) << "Speaking with the built-in engine (espeak-ng):" << reason;
    }
}

} // namespace

QCoro::Task<SpeechEngineKind> chooseSpeechEngine(std::chrono::milliseconds systemLimit)
{
    // The value is trimmed and lower-cased, so " Builtin " also forces the built-in engine. An
    // unknown value only logs a warning and falls through to probing.
    const QString setting = qEnvironmentVariable("TAVRO_SPEECH").trimmed().toLower();
    if (setting == u"builtin") {
        install(SpeechEngineKind::Builtin, "TAVRO_SPEECH=builtin");
        co_return SpeechEngineKind::Builtin;
    }
    if (setting == u"system") {
        // Start building the shared engine now, so that the first reader does not wait for it.
        (void)SystemSpeech::shared(std::chrono::milliseconds(0));
        install(SpeechEngineKind::System, "TAVRO_SPEECH=system");
        co_return SpeechEngineKind::System;
    }
    if (!setting.isEmpty())
        qCWarning(lcSpeech) << "TAVRO_SPEECH should be \"system\" or \"builtin\", not" << setting;

    // This is null when the wait exceeds systemLimit or the platform has no working engine.
    // Creation then carries on in the background.
    const SystemSpeech *system = co_await SystemSpeech::shared(systemLimit);
    if (!system) {
        install(SpeechEngineKind::Builtin, "the system engine did not answer in time or is missing");
        co_return SpeechEngineKind::Builtin;
    }
    if (system->voices().isEmpty()) {
        install(SpeechEngineKind::Builtin, "the system engine lists no voices");
        co_return SpeechEngineKind::Builtin;
    }
    install(SpeechEngineKind::System, "the system engine lists voices");
    co_return SpeechEngineKind::System;
}

} // namespace tavro
