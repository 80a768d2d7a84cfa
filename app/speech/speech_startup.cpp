#include "speech/speech_startup.h"

#include "speech/speech_engine.h"
#include "speech/speech_engine_choice.h"

#include <QCoro/QCoroSignal>

namespace tavro {

SpeechStartup &SpeechStartup::instance()
{
    static SpeechStartup startup;
    return startup;
}

void SpeechStartup::choose()
{
    if (m_choosing || m_ready)
        return;
    m_choosing = true;
    [](SpeechStartup *startup) -> QCoro::Task<> {
        co_await chooseSpeechEngine();
        startup->markReady(); // a function-local static: it outlives the choice
    }(this);
}

bool SpeechStartup::isReady()
{
    // Tests and benchmarks install a factory without choosing; one probe tells.
    if (!m_ready && !m_choosing && createSpeechEngine())
        m_ready = true;
    return m_ready;
}

QCoro::Task<> SpeechStartup::whenReady()
{
    if (isReady())
        co_return;
    co_await qCoro(this, &SpeechStartup::ready);
}

void SpeechStartup::markReady()
{
    m_ready = true;
    Q_EMIT ready();
}

} // namespace tavro
