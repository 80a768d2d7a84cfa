// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
#pragma once

#include <QString>
#include <QStringList>

namespace tavro {

/// What `tavro` was asked to do, read from its arguments before anything starts: asking for help
/// or the version must not read the stores, take their locks or open a window. Qt's own options
/// (-platform, -style, …) are left for QGuiApplication, which removes them itself.
struct CommandLine {
    enum class Action { run, showHelp, showVersion, refuse };
    Action action = Action::run;
    /// Books to add to the library, the last one opened: absolute paths, in the order given.
    QStringList files;
    /// For `refuse`: what was wrong, in the user's words.
    QString problem;
};

/// Reads the arguments after the program's name; relative files are taken from `workingDirectory`.
CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory);
/// The arguments of main() after the program's name, decoded as the system names files.
QStringList argumentsOf(int argc, char *argv[]);

/// What `--help` prints; the manual page is made from it too.
QString helpText();
QString versionText();

/// For every action but `run`: prints the help, the version or the problem and returns the exit
/// status (0, or 2 for a command line that was refused).
int answerWithoutStarting(const CommandLine &command);

} // namespace tavro
