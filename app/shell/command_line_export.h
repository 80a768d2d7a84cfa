#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace tavro {

/// `tavro --export-vocabulary FILE`: writes the saved words of the data directory to FILE, as CSV
/// or as an Anki package by its extension (.csv, .apkg), without opening a window.
///
/// runCommandLineExport is main's hook: nothing (and nothing done) when the arguments do not ask
/// for an export; otherwise it makes the application object, exports, and returns the exit status.
std::optional<int> runCommandLineExport(int &argc, char **argv);

/// The export itself, for an existing application object: 0 after "Exported N words to FILE" on
/// `out`, 1 after the reason on `err`. `arguments` are the program's (its name first).
int exportVocabularyCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

/// Whether the arguments ask for an export.
bool asksForVocabularyExport(const QStringList &arguments);

} // namespace tavro
