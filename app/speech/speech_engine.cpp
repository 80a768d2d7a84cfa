#include "speech/speech_engine.h"

#include "core/languages.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace tavro {

namespace {
SpeechEngineFactory &installedFactory()
{
    static SpeechEngineFactory factory;
    return factory;
}
} // namespace

// A speak() waiting for the end of its utterance. The wait is shared between the handle's list
// and the queued resumption, so that it outlives the handle and is resumed exactly once: an end
// announced twice in a row (a stop right after a finish, say) must not resume a coroutine twice.
struct SpeechEngine::EndWait {
    quint64 utterance = 0;
    std::coroutine_handle<> handle;
    bool resumeQueued = false;
};

class SpeechEngine::EndAwaiter {
public:
    explicit EndAwaiter(std::shared_ptr<EndWait> wait) : m_wait(std::move(wait)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_wait->handle = handle; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<EndWait> m_wait;
};

SpeechEngine::~SpeechEngine()
{
    // A speak() still waiting for its utterance resumes and returns without touching the handle.
    for (const auto &wait : std::as_const(m_endWaits))
        resumeLater(wait);
}

void SpeechEngine::resumeLater(const std::shared_ptr<EndWait> &wait)
{
    if (std::exchange(wait->resumeQueued, true))
        return;
    // Not tied to the handle: a resumption queued just before the handle is destroyed still runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [wait] {
        if (wait->handle)
            wait->handle.resume();
    });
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
    // The end of a later utterance also ends the waits of the earlier ones it replaced.
    m_endWaits.removeIf([utterance](const std::shared_ptr<EndWait> &wait) {
        if (wait->utterance > utterance)
            return false;
        resumeLater(wait);
        return true;
    });
}

QCoro::Task<Result<void>> SpeechEngine::awaitEnd(quint64 utterance)
{
    if (!m_awaitCompletion)
        co_return {};
    if (m_endedUtterance >= utterance)
        co_return {}; // ended before it could be awaited (an engine failing at once)
    auto wait = std::make_shared<EndWait>();
    wait->utterance = utterance;
    m_endWaits.append(wait);
    // Nothing of the handle is read after this: it may be destroyed meanwhile.
    co_await EndAwaiter(std::move(wait));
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
