#pragma once

#include "document_import.h"
#include "document_service.h"
#include "progress_service.h"
#include "vocab_service.h"

namespace tavro {

/// The shell's long-lived services besides the library and the display settings.
struct ShellServices {
    DocumentService documents;
    ProgressService progress;
    VocabService vocabulary;
};

} // namespace tavro
