// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
//
// What `tavro` makes of its arguments before anything starts: help and version wherever they
// stand, the books to open as absolute paths, Qt's own options and their values left alone.

#include "shell/command_line.h"

#include <QTest>

using namespace Qt::StringLiterals;
using tavro::CommandLine;

// Lets the Action enum serve as a data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void argumentsAreRead_data();
    void argumentsAreRead();
    void helpIsItsOwnManual();
};

void CommandLineTest::argumentsAreRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");

    using A = CommandLine::Action;
    // With no arguments at all, the program runs and opens no files.
    QTest::addRow("nothing starts the program") << QStringList{} << A::run << QStringList{};
    QTest::addRow("help") << QStringList{u"--help"_s} << A::showHelp << QStringList{};
    QTest::addRow("help, short") << QStringList{u"-h"_s} << A::showHelp << QStringList{};
    // Help wins wherever it stands, and any files given with it are dropped.
    QTest::addRow("help after a file still only helps") << QStringList{u"book.pdf"_s, u"--help"_s} << A::showHelp
                                                        << QStringList{};
    QTest::addRow("version") << QStringList{u"--version"_s} << A::showVersion << QStringList{};
    QTest::addRow("a relative file is taken from the working directory")
        << QStringList{u"books/../Der Hund.pdf"_s} << A::run << QStringList{u"/home/lea/Der Hund.pdf"_s};
    QTest::addRow("an absolute file") << QStringList{u"/tmp/a.txt"_s} << A::run << QStringList{u"/tmp/a.txt"_s};
    QTest::addRow("several files keep their order")
        << QStringList{u"b.pdf"_s, u"a.pdf"_s} << A::run << QStringList{u"/home/lea/b.pdf"_s, u"/home/lea/a.pdf"_s};
    // A file URL becomes a local path, and its percent escapes are decoded as UTF-8.
    QTest::addRow("a file URL, as some desktops hand it over")
        << QStringList{u"file:///tmp/K%C3%A4fer.pdf"_s} << A::run << QStringList{u"/tmp/Käfer.pdf"_s};
    // Values that follow Qt options, such as "offscreen" and "Material", are skipped rather than
    // taken as files.
    QTest::addRow("Qt's options and their values are no files")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--style"_s, u"Material"_s, u"-reverse"_s, u"a.pdf"_s}
        << A::run << QStringList{u"/home/lea/a.pdf"_s};
    QTest::addRow("a Qt option with its value joined") << QStringList{u"-platform=xcb"_s, u"a.pdf"_s} << A::run
                                                       << QStringList{u"/home/lea/a.pdf"_s};
    // "--" ends option parsing, so a later argument starting with a dash is a file name.
    QTest::addRow("after -- a dash starts a file") << QStringList{u"--"_s, u"-notes.txt"_s} << A::run
                                                   << QStringList{u"/home/lea/-notes.txt"_s};
    // One unknown option refuses the whole command line, including files named next to it.
    QTest::addRow("an unknown option is refused") << QStringList{u"--frobnicate"_s, u"a.pdf"_s} << A::refuse
                                                  << QStringList{};
}

void CommandLineTest::argumentsAreRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, files);
    // A fixed working directory keeps the expected absolute paths the same wherever the test runs.
    const CommandLine command = tavro::parseCommandLine(arguments, u"/home/lea"_s);
    QCOMPARE(command.action, action);
    // A refusal is checked by its problem text, which must name the offending option; files are
    // compared only for the other actions.
    if (action == CommandLine::Action::refuse)
        QVERIFY2(command.problem.contains(u"--frobnicate"_s), qPrintable(command.problem));
    else
        QCOMPARE(command.files, files);
}

void CommandLineTest::helpIsItsOwnManual()
{
    // help2man makes the manual page from these: a usage line, the options, a version line.
    const QString help = tavro::helpText();
    // Each required item is checked on its own so a failure names the missing option.
    QVERIFY(help.startsWith(u"Usage: tavro "_s));
    for (const QString &option : {u"--help"_s, u"--version"_s, u"--export-vocabulary"_s, u"TAVRO_DATA_DIR"_s})
        QVERIFY2(help.contains(option), qPrintable(option));
    // The version line must begin with the program name and the TAVRO_VERSION value from the
    // build.
    QVERIFY(tavro::versionText().startsWith(u"tavro "_s + QString::fromLatin1(TAVRO_VERSION)));
    // Every help line is limited to 100 characters.
    for (const QString &line : help.split(u'\n'))
        QVERIFY2(line.size() <= 100, qPrintable(line));
}

QTEST_APPLESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
