#pragma once

#include "store/value.h"

#include <QString>
#include <QTemporaryDir>

namespace tavro::test {

/// A data directory of one test's own for the process-wide stores. Construction points the stores
/// at a fresh temporary directory; destruction closes every open store (releasing its lock) and
/// then removes the directory. One sandbox at a time: the stores are a process-wide registry.
class StoreSandbox {
public:
    StoreSandbox();
    ~StoreSandbox();
    StoreSandbox(const StoreSandbox &) = delete;
    StoreSandbox &operator=(const StoreSandbox &) = delete;

    QString path() const { return m_directory.path(); }

    /// Opens the named store; false (with the reason as a warning) when it cannot be opened.
    [[nodiscard]] bool open(const QString &name);
    /// Writes a record to an open store and waits for the write; false when it failed.
    [[nodiscard]] bool put(const QString &store, const QString &key, const Value &value);

private:
    QTemporaryDir m_directory;
};

} // namespace tavro::test
