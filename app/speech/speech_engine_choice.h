#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace tavro {

enum class SpeechEngineKind { System, Builtin };

/// Chooses this run's speech engine and installs its factory with setSpeechEngineFactory.
///
/// The environment variable TAVRO_SPEECH = "system" or "builtin" forces one. Otherwise the system
/// engine is chosen when it connects and lists at least one voice within systemLimit, else the
/// built-in one. The choice is logged (tavro.speech). The caller's event loop keeps running while
/// the system engine is tried: it is built on a worker thread, and it stays built for later
/// handles, so no reader waits for it.
QCoro::Task<SpeechEngineKind> chooseSpeechEngine(std::chrono::milliseconds systemLimit = std::chrono::seconds(2));

} // namespace tavro
