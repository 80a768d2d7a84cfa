// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
//
// "Open with Tavro" as a desktop does it: the real `tavro FILE` on the virtual X server, with a
// real tavro-server behind it. The PDF is added to the library and opens in the reader (the
// window then bears the book's title); a second `tavro FILE` hands its file to the Tavro already
// running, which opens it, and ends by itself.

#include "tests/app/screens/gui_test_main.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void writePdf(const QString &path, const QString &title, const QString &text)
{
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    QPainter painter(&pdf);
    painter.setFont(QFont(u"DejaVu Sans"_s, 12));
    painter.drawText(QRect(0, 0, pdf.width(), pdf.height()), Qt::TextWordWrap, text);
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The titles of the X server's windows, each with its window's id.
QMap<QString, QString> windowTitles()
{
    QMap<QString, QString> titles;
    const QStringList ids = run(u"xdotool"_s, {u"search"_s, u"--name"_s, u"Tavro"_s}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids)
        titles.insert(run(u"xdotool"_s, {u"getwindowname"_s, id}).trimmed(), id);
    return titles;
}

} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileOnTheCommandLineIsImportedAndOpened();
    void secondTavroHandsItsFileToTheRunningOne();
    void cleanupTestCase();

private:
    std::unique_ptr<QProcess> startTavro(const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_backendUrl;
    std::unique_ptr<QProcess> m_running;
};

void OpenFileTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server.start(QStringLiteral(TAVRO_SERVER_EXECUTABLE),
                   {u"--port"_s, u"0"_s, u"--data"_s, m_dir.filePath(u"server"_s)});
    QVERIFY(m_server.waitForStarted());
    // "tavro-server: listening on http://127.0.0.1:PORT (...)"
    const QRegularExpression listening(u"listening on (http://127\\.0\\.0\\.1:\\d+)"_s);
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(m_server.readAllStandardError()), listening.match(said).hasMatch()),
                             60000);
    m_backendUrl = listening.match(said).captured(1);
    writePdf(m_dir.filePath(u"Der Hund.pdf"_s), u"Der Hund"_s, u"Der Hund bellt. Die Katze schläft."_s);
    writePdf(m_dir.filePath(u"Die Katze.pdf"_s), u"Die Katze"_s, u"Die Katze schläft im Garten."_s);
}

std::unique_ptr<QProcess> OpenFileTest::startTavro(const QStringList &arguments)
{
    auto tavro = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_DATA_DIR"_s, m_dir.filePath(u"data"_s));
    env.insert(u"TAVRO_BACKEND_URL"_s, m_backendUrl);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s); // no GL stack in the child: nothing to leak-check there
    tavro->setProcessEnvironment(env);
    tavro->setWorkingDirectory(m_dir.path()); // the file is named relative to it, as a shell would
    tavro->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tavro->start(QStringLiteral(TAVRO_EXECUTABLE), arguments);
    return tavro;
}

void OpenFileTest::fileOnTheCommandLineIsImportedAndOpened()
{
    m_running = startTavro({u"Der Hund.pdf"_s});
    QVERIFY(m_running->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(windowTitles().contains(u"Der Hund — Tavro"_s), 90000);
    // The window carries its own icon, for desktops that take it from there.
    const QString icon = run(u"xprop"_s, {u"-id"_s, windowTitles().value(u"Der Hund — Tavro"_s), u"_NET_WM_ICON"_s});
    QVERIFY2(icon.startsWith(u"_NET_WM_ICON(CARDINAL) = "_s), qPrintable(icon));
}

void OpenFileTest::secondTavroHandsItsFileToTheRunningOne()
{
    QVERIFY(m_running && m_running->state() == QProcess::Running);
    const auto second = startTavro({u"Die Katze.pdf"_s});
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowTitles().contains(u"Die Katze — Tavro"_s), 90000);
    QCOMPARE(m_running->state(), QProcess::Running); // the one window, still the first program's

    m_running->terminate();
    QVERIFY(m_running->waitForFinished(30000));
    const QString library = run(QStringLiteral(TAVRO_STORE_EXECUTABLE),
                                {u"dump"_s, QDir(m_dir.filePath(u"data"_s)).filePath(u"library.tavrolog"_s)});
    QVERIFY2(library.contains(u"Der Hund"_s) && library.contains(u"Die Katze"_s), qPrintable(library));
}

void OpenFileTest::cleanupTestCase()
{
    if (m_running) {
        m_running->terminate();
        m_running->waitForFinished(30000);
    }
    m_server.terminate();
    m_server.waitForFinished(30000);
}

TAVRO_GUI_TEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
