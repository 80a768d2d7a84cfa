#include "services/library/data_directory.h"

#include "services/library/library_service.h"
#include "store/store.h"

#include <QStandardPaths>

#include <vector>

using namespace Qt::StringLiterals;

namespace tavro {

QString dataDirectory()
{
    const QString overridden = qEnvironmentVariable("TAVRO_DATA_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

namespace {
const QStringList storeNames{u"library"_s, u"vocab"_s, u"progress"_s, u"settings"_s};
} // namespace

void beginReadingStores(const QString &directory)
{
    if (directory.isEmpty())
        return;
    Stores::initialise(directory);
    for (const QString &name : storeNames)
        Stores::beginOpening(name);
}

QCoro::Task<Result<void>> prepareStorage(QString directory)
{
    if (directory.isEmpty())
        co_return Error{u"No application data directory is available."_s};
    Stores::initialise(directory);

    // Started one after the other without waiting (or taken over from beginReadingStores), then
    // awaited together.
    std::vector<QCoro::Task<Result<Store *>>> openings;
    for (const QString &name : storeNames)
        openings.push_back(Stores::open(name));
    std::optional<Error> failure;
    for (auto &opening : openings) {
        auto opened = co_await opening;
        if (!opened && !failure)
            failure = opened.error();
    }
    if (failure)
        co_return *failure;

    co_await LibraryService().seedSampleBooksIfNeeded();
    co_return Result<void>();
}

bool isHeldLock(const Error &error)
{
    // The store reports a lock held by another process in these words (store_file.cpp).
    return error.message.contains(u"in use by another process"_s);
}

QString startupFailureMessage(const Error &error)
{
    if (isHeldLock(error))
        return u"Tavro is already running."_s;
    return u"Tavro could not start: "_s + error.message;
}

} // namespace tavro
