#pragma once

// The services that talk to the backend. Until they are part of the core, the shell works
// without them: no import, no progress, no vocabulary pull.
#if __has_include("document_service.h")
#define TAVRO_HAS_BACKEND_SERVICES 1
#include "document_import.h"
#include "document_service.h"
#include "progress_service.h"
#include "vocab_service.h"
#endif

namespace tavro {

/// The shell's long-lived services besides the library and the display settings.
struct ShellServices {
#ifdef TAVRO_HAS_BACKEND_SERVICES
    DocumentService documents;
    ProgressService progress;
    VocabService vocabulary;
#endif
};

} // namespace tavro
