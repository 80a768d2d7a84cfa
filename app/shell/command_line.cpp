// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
#include "shell/command_line.h"

#include <QDir>
#include <QSet>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

// Options QGuiApplication, its X11 platform and Qt Quick Controls read themselves; Qt accepts
// them with one dash or two. Those in the first list take the next argument as their value.
const QSet<QString> qtOptionsWithValue{u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s,
                                       u"qwindowgeometry"_s, u"geometry"_s, u"qwindowicon"_s, u"icon"_s,
                                       u"qwindowtitle"_s, u"title"_s, u"session"_s, u"display"_s,
                                       u"style"_s, u"name"_s};
// Flags take no value, so each is skipped on its own; together with qtOptionsWithValue they let
// Qt's own arguments through without being refused.
const QSet<QString> qtFlags{u"reverse"_s, u"nograb"_s, u"dograb"_s, u"sync"_s, u"testability"_s};

QString optionName(const QString &argument)
{
    // Example: "--platform=xcb" and "-platform" both give "platform", the part before any =.
    const QString name = argument.startsWith(u"--"_s) ? argument.mid(2) : argument.mid(1);
    return name.section(u'=', 0, 0);
}

QString absoluteFile(const QString &argument, const QString &workingDirectory)
{
    // A desktop may hand over a file:// URL rather than a path.
    const QString path = argument.startsWith(u"file:"_s) ? QUrl(argument).toLocalFile() : argument;
    // Relative paths are resolved against the given working directory rather than the process's
    // own, and cleanPath removes . and .. parts.
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine command;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after "--", and a lone "-", counts as a file even if it starts with a dash.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            command.files.append(absoluteFile(argument, workingDirectory));
            continue;
        }
        if (argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        // Help and version win wherever they stand, as in other programs.
        if (argument == u"--help"_s || argument == u"-h"_s)
            return CommandLine{CommandLine::Action::showHelp, {}, {}};
        if (argument == u"--version"_s)
            return CommandLine{CommandLine::Action::showVersion, {}, {}};
        const QString name = optionName(argument);
        if (qtOptionsWithValue.contains(name)) {
            // With no = the value is the next argument, so that argument is skipped. "-style
            // fusion book.pdf" leaves only book.pdf as a file, while "-style=fusion" uses up
            // nothing more.
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        // qmljsdebugger is accepted here by its name only; the argument after it is not skipped.
        if (qtFlags.contains(name) || name == u"qmljsdebugger"_s)
            continue;
        // Only the first unknown option is reported, and this check keeps later ones from
        // replacing its message. Help and version still win because they return before this point.
        if (command.action == CommandLine::Action::run)
            command = CommandLine{CommandLine::Action::refuse, {}, u"unknown option %1"_s.arg(argument)};
    }
    return command;
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    // The loop starts at 1 to leave out the program name; each argument is decoded with the local
    // 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QString helpText()
{
    return uR"(Usage: tavro [OPTION]... [FILE]...
Tavro, a reading companion for language learners: read books in a foreign language, hear them
read aloud sentence by sentence, and look up the meaning and conjugation of any word.

Each FILE (a PDF, text or EPUB book) is added to the library, and the last one opens in the
reader. When Tavro is already running, it receives the files and opens them instead.

Options:
  -h, --help     show this help and exit
  --version      show the version and exit
  --export-vocabulary FILE
                 write the saved words to FILE and exit, without a window: a table of
                 comma-separated values for FILE.csv, an Anki deck with the sentences' sound
                 for FILE.apkg

Qt's own options, such as -platform or -style, are understood as well.

Environment:
  TAVRO_DATA_DIR     the folder of the library, the saved words, the reading positions and
                     the settings (default: ~/.local/share/Tavro)
  TAVRO_BACKEND_URL  the address of tavro-server; when nothing answers at the built-in local
                     address, Tavro starts tavro-server itself
  TAVRO_SPEECH       "system" for the system's voices, "builtin" for Tavro's own voice
)"_s;
}

QString versionText()
{
    // The adjacent string literals, TAVRO_VERSION among them, join into one literal before _s
    // applies.
    return u"tavro " TAVRO_VERSION "\n"_s;
}

int answerWithoutStarting(const CommandLine &command)
{
    // Returns the process exit status: 0 after help or version, 2 for a refused command line, and
    // 0 for run, which prints nothing.
    switch (command.action) {
    case CommandLine::Action::showHelp:
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    case CommandLine::Action::showVersion:
        std::fputs(qPrintable(versionText()), stdout);
        return 0;
    case CommandLine::Action::refuse:
        // The problem names the first unknown option, as in "unknown option --foo", followed by a
        // pointer to the help.
        std::fprintf(stderr, "tavro: %s\nTry 'tavro --help'.\n", qPrintable(command.problem));
        return 2;
    case CommandLine::Action::run:
        break;
    }
    return 0;
}

} // namespace tavro
