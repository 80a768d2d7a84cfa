/*
 * Declares lcSpeech so speech code can log through qCInfo and qCWarning.
 */
#pragma once

#include <QLoggingCategory>

namespace tavro {
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
}
