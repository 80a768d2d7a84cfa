#pragma once

#include "services/backend/document_service.h"
#include "services/backend/progress_service.h"
#include "services/backend/vocab_service.h"
#include "services/library/book_import.h"

namespace tavro {

/// The shell's long-lived services besides the library and the display settings.
struct ShellServices {
    DocumentService documents;
    ProgressService progress;
    VocabService vocabulary;
};

} // namespace tavro
