#pragma once

// What the speech engine tests say and how they set an engine up for it.

#include "speech/speech_engine.h"

#include <QString>

namespace speechtest {

/// Long enough to be still playing at the slowest rates when a test stops it.
inline const QString longSentence =
    QStringLiteral("Dies ist ein langer Satz, der viele Sekunden dauern würde, wenn niemand ihn anhielte.");

/// German at the given rate, each speak() awaiting its utterance's end.
inline QCoro::Task<void> prepareGerman(tavro::SpeechEngine &engine, double rate)
{
    (void)co_await engine.setAwaitCompletion(true);
    (void)co_await engine.setLanguage(QStringLiteral("de-DE"));
    (void)co_await engine.setSpeechRate(rate);
}

} // namespace speechtest
