/*
 * Finds the store directory and runs start-up around the four stores named in storeNames.
 * beginReadingStores may start their opening early; prepareStorage then opens the same names,
 * waits for each, and seeds the sample books only when all opened. Its damage list feeds
 * damageNotice. Its error feeds startupFailureMessage, which recognises a lock held elsewhere by
 * the message's wording.
 */
#include "services/library/data_directory.h"

#include "services/library/library_service.h"
#include "store/store.h"

#include <QDir>
#include <QStandardPaths>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace tavro {

QString dataDirectory()
{
    const QString overridden = qEnvironmentVariable("TAVRO_DATA_DIR");
    // An empty variable counts as unset, so TAVRO_DATA_DIR= falls back to the standard location.
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

namespace {
const QStringList storeNames{u"library"_s, u"vocab"_s, u"progress"_s, u"settings"_s};
} // namespace

void beginReadingStores(const QString &directory)
{
    // With no directory nothing is started; prepareStorage then reports the missing directory
    // itself.
    if (directory.isEmpty())
        return;
    Stores::initialise(directory);
    for (const QString &name : storeNames)
        Stores::beginOpening(name);
}

QCoro::Task<Result<QList<StoreDamage>>> prepareStorage(QString directory)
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
    QList<StoreDamage> damages;
    // Every opening is awaited even after one fails. The first error is the one returned, and
    // damage is gathered only from stores that opened.
    for (auto &opening : openings) {
        auto opened = co_await opening;
        if (!opened && !failure)
            failure = opened.error();
        if (opened && opened.value()->damage())
            damages.append(*opened.value()->damage());
    }
    if (failure)
        co_return *failure;

    // Reached only when every store opened, since seeding reads and writes the library store.
    co_await LibraryService().seedSampleBooksIfNeeded();
    co_return damages;
}

QString damageNotice(const QList<StoreDamage> &damages)
{
    // The user's names for what each store holds.
    static const std::map<QString, QString> what{{u"library"_s, u"Your books were"_s},
                                                 {u"vocab"_s, u"Your saved words were"_s},
                                                 {u"progress"_s, u"Your reading progress was"_s},
                                                 {u"settings"_s, u"Your settings were"_s}};
    QStringList sentences;
    for (const StoreDamage &damage : damages) {
        const auto it = what.find(damage.store);
        const QString subject = it != what.end() ? it->second : u"Some of your data was"_s;
        // For example, "vocab" with 3 records kept reads "Your saved words were damaged. 3 were
        // kept; a copy of the damaged file is in …". A store name missing from the map gets the
        // generic subject.
        const QString kept = damage.recordsKept == 1 ? u"1 was kept"_s : u"%1 were kept"_s.arg(damage.recordsKept);
        sentences.append(u"%1 damaged. %2; a copy of the damaged file is in %3."_s.arg(
            subject, kept, QDir::toNativeSeparators(damage.copyPath)));
    }
    return sentences.join(u' ');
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
