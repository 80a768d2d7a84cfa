#include "speech_engine.h"

namespace tavro {

namespace {
SpeechEngineFactory &installedFactory()
{
    static SpeechEngineFactory factory;
    return factory;
}
} // namespace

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
