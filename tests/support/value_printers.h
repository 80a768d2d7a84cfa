#pragma once

// Lets QCOMPARE print store values and keys when they differ: Qt Test finds these toString
// overloads by argument-dependent lookup, so they live in the types' own namespace.

#include "store/store.h"
#include "store/value.h"

namespace tavro {
/// The value as a user reads it, with its kind: "12 (kind 2)".
char *toString(const Value &value);
char *toString(const StoreKey &key);
} // namespace tavro
