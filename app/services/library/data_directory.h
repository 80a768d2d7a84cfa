#pragma once

#include "core/result.h"
#include "store/store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tavro {

/// The directory of all store files: TAVRO_DATA_DIR when set (tests, portable use), otherwise
/// the per-user application data directory. Empty when neither is available.
QString dataDirectory();

/// Starts reading and checking the four stores in `directory` on pool threads, before the rest of
/// the program is made (it needs no application object); prepareStorage then waits for these.
void beginReadingStores(const QString &directory);

/// Start-up up to the first screen: initialises the stores in `directory`, opens the four stores
/// together and waits for all of them, then installs the sample books from the asset bundle.
/// Completes with the stores found damaged (kept in part, a copy of each beside it).
QCoro::Task<Result<QList<StoreDamage>>> prepareStorage(QString directory);

/// What the user reads about damaged stores: which data, how much was kept, where the copy is.
/// Empty when nothing was damaged.
QString damageNotice(const QList<StoreDamage> &damages);

/// Whether a start-up failure means that another process holds the store locks, which in
/// practice means that Tavro is already running.
bool isHeldLock(const Error &error);

/// The message a user sees when start-up fails.
QString startupFailureMessage(const Error &error);

} // namespace tavro
