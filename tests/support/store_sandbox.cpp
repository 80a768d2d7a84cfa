/*
 * Points the process-wide stores at the sandbox's temporary directory for one test, and turns the
 * stores' coroutines into blocking calls whose success is returned as a bool, with a warning
 * giving the reason on failure.
 */
#include "tests/support/store_sandbox.h"

#include "store/store.h"

#include <QCoro/QCoroTask>
#include <QDebug>

namespace tavro::test {

StoreSandbox::StoreSandbox()
{
    Stores::initialise(m_directory.path());
}

StoreSandbox::~StoreSandbox()
{
    // The destructor body runs before the QTemporaryDir member is destroyed, so the stores close
    // and release their locks while the directory still exists.
    Stores::closeAll();
}

bool StoreSandbox::open(const QString &name)
{
    // Result<Store *> has no default value, which QCoro::waitFor needs; wait for the outcome instead.
    return QCoro::waitFor([](QString store) -> QCoro::Task<bool> {
        const Result<Store *> opened = co_await Stores::open(store);
        if (!opened)
            qWarning().noquote() << "Store" << store << "did not open:" << opened.error().message;
        co_return opened.ok();
    }(name));
}

bool StoreSandbox::put(const QString &store, const QString &key, const Value &value)
{
    const Result<void> written = QCoro::waitFor(Stores::lookup(store).put(key, value));
    if (!written)
        qWarning().noquote() << "Writing" << key << "to" << store << "failed:" << written.error().message;
    return written.ok();
}

} // namespace tavro::test
