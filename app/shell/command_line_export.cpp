/*
 * Runs `tavro --export-vocabulary FILE` with no window. runCommandLineExport turns argv into
 * strings and, only when the option is present, makes a console application object and calls
 * exportVocabularyCommand. That checks the file name, initialises the stores on the data directory
 * and opens them by waiting on the coroutine. It then reads every saved word, writes the file,
 * closes the stores and reports on `out` or `err`.
 */
#include "shell/command_line_export.h"

#include "services/backend/vocab_service.h"
#include "services/library/data_directory.h"
#include "services/library/vocabulary_file.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

const QString exportOption = u"--export-vocabulary"_s;

QCoro::Task<Result<void>> openStores()
{
    // Opens "vocab" then "settings" and stops at the first failure, returning its error.
    for (const QString &name : {u"vocab"_s, u"settings"_s}) {
        const auto opened = co_await Stores::open(name);
        if (!opened)
            co_return opened.error();
    }
    co_return Result<void>();
}

QString openFailure(const Error &error)
{
    // The stores are locked while Tavro runs; the window's own export button is the way then.
    if (isHeldLock(error))
        return u"Tavro is running. Close it, or use Export in its Vocabulary tab."_s;
    return startupFailureMessage(error);
}

} // namespace

bool asksForVocabularyExport(const QStringList &arguments)
{
    return arguments.contains(exportOption);
}

int exportVocabularyCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const qsizetype at = arguments.indexOf(exportOption);
    // value() gives an empty string past the end: for ["tavro", "--export-vocabulary"], `at` is 1
    // and index 2 is empty, so the usage message is printed.
    const QString path = arguments.value(at + 1);
    // A following option such as "--help" counts as a missing file name, not as the file.
    if (path.isEmpty() || path.startsWith(u"--"_s)) {
        err << "tavro: say which file to write: tavro --export-vocabulary FILE.csv (or FILE.apkg)\n";
        return 1;
    }
    if (!vocabularyFileKind(path)) {
        err << u"tavro: cannot write %1: the name must end in .csv or .apkg\n"_s.arg(path);
        return 1;
    }
    const QString directory = dataDirectory();
    if (directory.isEmpty()) {
        err << "tavro: no application data directory is available\n";
        return 1;
    }
    Stores::initialise(directory);
    // waitFor blocks this thread until every store has opened or one has failed.
    if (const Result<void> opened = QCoro::waitFor(openStores()); !opened) {
        err << u"tavro: %1\n"_s.arg(openFailure(opened.error()));
        return 1;
    }
    const QList<VocabEntry> entries = VocabService().getAll();
    const Result<void> written = writeVocabularyFile(path, entries, chosenVoicesFor(entries));
    // Closed before the write's result is checked, so the stores are released whether writing
    // succeeded or failed.
    Stores::closeAll();
    if (!written) {
        err << u"tavro: could not write %1: %2\n"_s.arg(path, written.error().message);
        return 1;
    }
    out << u"Exported %1 %2 to %3\n"_s.arg(entries.size()).arg(entries.size() == 1 ? u"word"_s : u"words"_s,
                                                                  QFileInfo(path).fileName());
    return 0;
}

std::optional<int> runCommandLineExport(int &argc, char **argv)
{
    QStringList arguments;
    // Keeps the program's name at index 0, as exportVocabularyCommand expects.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!asksForVocabularyExport(arguments))
        return std::nullopt;
    QCoreApplication::setApplicationName(u"Tavro"_s);
    // A QCoreApplication, not a GUI one, since no window is shown; the name is set before it and
    // before dataDirectory() is asked.
    const QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return exportVocabularyCommand(arguments, out, err);
}

} // namespace tavro
