// The parse child seen from the server: whatever the child does (crash, hang, flood, exhaust its
// memory, answer nonsense), the caller gets a refusal within the limits, and the sandbox keeps
// the child from the network, from files and from the server's descriptors. The child here is
// fake_parse_child, which misbehaves on request.

#include "documents/parse_child.h"
#include "documents/parse_queue.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fstream>
#include <thread>

using namespace tavro::server;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::string)

namespace {

ChildLimits fakeChildLimits()
{
    ChildLimits limits;
    limits.program = FAKE_PARSE_CHILD;
    limits.timeLimit = 1500ms;
    limits.replyBytes = 1 << 20;
    return limits;
}

} // namespace

class ParseChildTest : public QObject {
    Q_OBJECT

private slots:
    void misbehavingChildIsRefusedInTime_data();
    void misbehavingChildIsRefusedInTime();
    void sandboxAllowsNoNetworkNoFilesNoDescriptors();
    void missingProgramIsAServerFault();
    void childIsFoundBesideTheServerOrAmongTheHelpers_data();
    void childIsFoundBesideTheServerOrAmongTheHelpers();
    void queueAdmitsInArrivalOrderAndTurnsAwayWhenFull();
};

void ParseChildTest::misbehavingChildIsRefusedInTime_data()
{
    QTest::addColumn<std::string>("act");
    QTest::addColumn<std::string>("message");

    QTest::addRow("crash") << std::string("crash") << std::string("The PDF file could not be read");
    QTest::addRow("answer that is no reply") << std::string("garbage") << std::string("The PDF file could not be read");
    QTest::addRow("more memory than allowed") << std::string("exhaust") << std::string("The PDF file could not be read");
    QTest::addRow("no answer at all") << std::string("hang") << std::string("The PDF file took too long to read");
    QTest::addRow("endless answer") << std::string("flood") << std::string("The PDF file holds more text than the server accepts");
}

void ParseChildTest::misbehavingChildIsRefusedInTime()
{
    QFETCH(std::string, act);
    QFETCH(std::string, message);

    ChildLimits limits = fakeChildLimits();
    if (act != "hang")
        limits.timeLimit = 30s; // a sanitized crash report takes its time; only "hang" tests the limit
    try {
        parseInChild(DocumentKind::pdf, act + "\n", limits);
        QFAIL("the child's misbehaviour went unnoticed");
    } catch (const ImportError &refusal) {
        QCOMPARE(refusal.kind(), ImportError::Kind::unreadable);
        // Each message names its own cause: a crash waited out to the time limit would say "too long".
        QVERIFY2(std::string(refusal.what()).starts_with(message), refusal.what());
    }
}

void ParseChildTest::sandboxAllowsNoNetworkNoFilesNoDescriptors()
{
    // A descriptor the server holds (here a pipe without close-on-exec) must not reach the child.
    int leaked[2];
    QVERIFY(::pipe(leaked) == 0);
    const ImportedDocument document = parseInChild(DocumentKind::text, "probe\n", fakeChildLimits());
    ::close(leaked[0]);
    ::close(leaked[1]);
    QCOMPARE(document.pageTexts.size(), std::size_t(1));
    QCOMPARE(document.pageTexts[0], std::string("no socket;no file written;0 inherited descriptors"));

    // An ordinary answer passes through whole.
    const std::string text = "Ein Satz.\n\nNoch einer.";
    QCOMPARE(parseInChild(DocumentKind::text, text, fakeChildLimits()).pageTexts, std::vector<std::string>{text});
}

void ParseChildTest::missingProgramIsAServerFault()
{
    ChildLimits limits = fakeChildLimits();
    limits.program = "/nonexistent/tavro-parse";
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseInChild(DocumentKind::pdf, "x", limits));
}

void ParseChildTest::childIsFoundBesideTheServerOrAmongTheHelpers_data()
{
    QTest::addColumn<QStringList>("files"); // made under a fresh prefix
    QTest::addColumn<QString>("found");
    QTest::addRow("build tree") << QStringList{"bin/tavro-server", "bin/tavro-parse"} << "bin/tavro-parse";
    QTest::addRow("installed") << QStringList{"bin/tavro-server", "libexec/tavro/tavro-parse"}
                               << "libexec/tavro/tavro-parse";
    // Had both, the one beside the server is the one built with it.
    QTest::addRow("build tree inside a prefix")
        << QStringList{"bin/tavro-server", "bin/tavro-parse", "libexec/tavro/tavro-parse"} << "bin/tavro-parse";
}

void ParseChildTest::childIsFoundBesideTheServerOrAmongTheHelpers()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir prefix;
    const std::filesystem::path root = prefix.path().toStdString();
    for (const QString &file : files) {
        std::filesystem::create_directories((root / file.toStdString()).parent_path());
        std::ofstream(root / file.toStdString()) << "#!/bin/sh\n";
    }
    QCOMPARE(QString::fromStdString(parseProgramFor(root / "bin/tavro-server").string()),
             QString::fromStdString((root / found.toStdString()).string()));
}

void ParseChildTest::queueAdmitsInArrivalOrderAndTurnsAwayWhenFull()
{
    ParseQueue queue(1, 2);
    std::optional<ParseQueue::Slot> first = queue.enter();
    QVERIFY(first);

    std::mutex mutex;
    std::vector<std::string> admitted;
    std::atomic<bool> release{false};
    const auto waitInLine = [&](std::string name) {
        return std::thread([&, name] {
            const std::optional<ParseQueue::Slot> slot = queue.enter();
            {
                std::lock_guard lock(mutex);
                admitted.push_back(slot ? name : name + " refused");
            }
            while (!release)
                std::this_thread::yield();
        });
    };
    std::thread second = waitInLine("second");
    QTRY_COMPARE(queue.waiting(), 1);
    std::thread third = waitInLine("third");
    QTRY_COMPARE(queue.waiting(), 2);
    QVERIFY(!queue.enter()); // the line is full: refused at once, not queued

    release = true;
    first.reset();
    second.join();
    third.join();
    QCOMPARE(admitted, (std::vector<std::string>{"second", "third"}));
    QCOMPARE(queue.waiting(), 0);
    QVERIFY(queue.enter()); // and free again
}

QTEST_APPLESS_MAIN(ParseChildTest)
#include "parse_child_test.moc"
