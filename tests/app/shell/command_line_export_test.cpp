/*
 * Tests the vocabulary export command from start to finish on a sandbox store. Two entries are
 * saved into the sandbox and the store is closed. The data directory variable then points the
 * command at the sandbox, and exportVocabularyCommand runs with out and err streams that write
 * into strings. Each data row gives the file argument, the expected exit status, the start of the
 * expected message and the first bytes of the written file. Status zero must put its message on
 * out and leave err empty; any other status must do the reverse. The file must exist exactly when
 * the row expects bytes.
 */
#include "shell/command_line_export.h"
#include "models/vocab_entry.h"
#include "store/store.h"
#include "tests/support/store_sandbox.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

// The id joins the word and the book language, so the two words get two different ids. The day
// digit in createdAt is the context length mod 9 plus 1, which always stays between 1 and 9. "Er
// war ein Käfer." has 17 characters and "Im Bett." has 8, so both give 9.
VocabEntry saved(const QString &word, const QString &context)
{
    VocabEntry e;
    e.id = word + u"_de-DE"_s;
    e.word = word;
    e.meaning = u"meaning of "_s + word;
    e.context = context;
    e.bookLanguage = u"de-DE"_s;
    e.nativeLanguage = u"English"_s;
    e.sourceTitle = u"Die Verwandlung"_s;
    e.createdAt = u"2026-01-0%1T10:00:00"_s.arg(context.size() % 9 + 1);
    return e;
}

} // namespace

class CommandLineExportTest : public QObject {
    Q_OBJECT
private slots:
    void exportsOrSaysWhyNot_data();
    void exportsOrSaysWhyNot();
};

void CommandLineExportTest::exportsOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("file");     // in the sandbox; "<none>" leaves the name out
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");     // the start of what was written to stdout or stderr
    QTest::addColumn<QByteArray>("starts"); // the written file's first bytes; empty: no file
    QTest::addRow("CSV by its extension") << u"words.csv"_s << 0 << u"Exported 2 words to words.csv"_s
                                          << QByteArray("word,meaning");
    QTest::addRow("an Anki package by its extension, in any case")
        << u"words.APKG"_s << 0 << u"Exported 2 words to words.APKG"_s << QByteArray("PK");
    QTest::addRow("another extension") << u"words.txt"_s << 1
                                       << u"tavro: cannot write %1/words.txt: the name must end in .csv or .apkg"_s
                                       << QByteArray();
    QTest::addRow("no file named") << u"<none>"_s << 1 << u"tavro: say which file to write"_s << QByteArray();
    // Only this prefix is compared, because the reason given by the system follows the colon.
    QTest::addRow("a folder that does not exist")
        << u"missing/words.csv"_s << 1 << u"tavro: could not write %1/missing/words.csv: "_s << QByteArray();
}

void CommandLineExportTest::exportsOrSaysWhyNot()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QByteArray, starts);
    test::StoreSandbox sandbox;
    QVERIFY(sandbox.open(u"vocab"_s));
    for (const VocabEntry &entry : {saved(u"Käfer"_s, u"Er war ein Käfer."_s), saved(u"Bett"_s, u"Im Bett."_s)})
        QVERIFY(sandbox.put(u"vocab"_s, entry.id, entry.toMap()));
    Stores::closeAll(); // as when Tavro is not running
    // This is set after the store is closed, so the command has to find the entries through this
    // variable.
    qputenv("TAVRO_DATA_DIR", QFile::encodeName(sandbox.path()));

    const QString path = QDir(sandbox.path()).filePath(file);
    QStringList arguments{u"tavro"_s, u"--export-vocabulary"_s};
    if (file != u"<none>"_s)
        arguments.append(path);
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QCOMPARE(exportVocabularyCommand(arguments, outStream, errStream), status);
    outStream.flush();
    errStream.flush();
    // Which stream carries the message depends on the status: out on success, err on failure.
    const QString text = status == 0 ? out : err;
    QVERIFY2(text.startsWith(said.arg(sandbox.path())), qPrintable(text));
    QCOMPARE(status == 0 ? err : out, QString());
    QFile written(path);
    // Failed exports must leave no file behind. For example, words.txt must not appear in the
    // "another extension" row.
    QCOMPARE(written.exists(), !starts.isEmpty());
    if (!starts.isEmpty()) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith(starts));
    }
}

QTEST_GUILESS_MAIN(CommandLineExportTest)
#include "command_line_export_test.moc"
