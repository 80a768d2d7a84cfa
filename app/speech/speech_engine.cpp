#include "speech_engine.h"

#include "languages.h"

#include <QCoro/QCoroSignal>

#include <limits>

namespace tavro {

namespace {
SpeechEngineFactory &installedFactory()
{
    static SpeechEngineFactory factory;
    return factory;
}
} // namespace

SpeechEngine::~SpeechEngine()
{
    // A speak() still waiting for its utterance resumes and returns without touching the handle.
    Q_EMIT utteranceEnded(std::numeric_limits<quint64>::max());
}

QCoro::Task<Result<void>> SpeechEngine::setAwaitCompletion(bool on)
{
    m_awaitCompletion = on;
    co_return {};
}

QCoro::Task<Result<void>> SpeechEngine::setLanguage(const QString &locale)
{
    // The chosen voice stays while the language stays; another language takes its default voice.
    m_locale = locale;
    if (languageCode(locale) != languageCode(m_voiceLocale))
        m_voiceName.clear();
    co_return {};
}

QCoro::Task<Result<void>> SpeechEngine::setVoice(const QString &name, const QString &locale)
{
    m_voiceName = name;
    m_voiceLocale = locale;
    if (!locale.isEmpty())
        m_locale = locale;
    co_return {};
}

void SpeechEngine::announceEnd(quint64 utterance)
{
    m_endedUtterance = qMax(m_endedUtterance, utterance);
    Q_EMIT utteranceEnded(utterance);
}

QCoro::Task<Result<void>> SpeechEngine::awaitEnd(quint64 utterance)
{
    if (!m_awaitCompletion)
        co_return {};
    if (m_endedUtterance >= utterance)
        co_return {}; // ended before it could be awaited (an engine failing at once)
    // From here on only the signal's argument is read: the handle may be destroyed meanwhile.
    for (;;) {
        const quint64 ended = co_await qCoro(this, &SpeechEngine::utteranceEnded);
        if (ended >= utterance)
            break;
    }
    co_return {};
}

void setSpeechEngineFactory(SpeechEngineFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<SpeechEngine> createSpeechEngine()
{
    const auto &factory = installedFactory();
    return factory ? factory() : nullptr;
}

} // namespace tavro
