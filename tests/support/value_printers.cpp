/*
 * Builds the text QCOMPARE prints for differing values and keys; Qt Test frees each returned
 * string with delete[], which fits qstrdup's allocation.
 */
#include "tests/support/value_printers.h"

#include <QString>

namespace tavro {

char *toString(const Value &value)
{
    return qstrdup(qPrintable(QStringLiteral("%1 (kind %2)").arg(value.toDisplayString()).arg(int(value.kind()))));
}

char *toString(const StoreKey &key)
{
    return qstrdup(qPrintable(key.toDisplayString()));
}

} // namespace tavro
