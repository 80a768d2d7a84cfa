#include "store/utf8_check.h"

#include <QTest>

using namespace tavro;

class Utf8CheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequencesAreJudgedWhereverTheyStand_data();
    void sequencesAreJudgedWhereverTheyStand();
};

void Utf8CheckTest::sequencesAreJudgedWhereverTheyStand_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addRow("empty") << QByteArray() << true;
    QTest::addRow("ASCII up to U+007F") << QByteArray("a\x7F") << true;
    QTest::addRow("two bytes, U+0080 and U+07FF") << QByteArray("\xC2\x80\xDF\xBF") << true;
    QTest::addRow("three bytes, U+0800 and U+FFFF") << QByteArray("\xE0\xA0\x80\xEF\xBF\xBF") << true;
    QTest::addRow("last before the surrogates, U+D7FF") << QByteArray("\xED\x9F\xBF") << true;
    QTest::addRow("four bytes, U+10000 and U+10FFFF") << QByteArray("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF") << true;
    QTest::addRow("overlong two bytes") << QByteArray("\xC1\xBF") << false;
    QTest::addRow("overlong three bytes") << QByteArray("\xE0\x9F\xBF") << false;
    QTest::addRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::addRow("first surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::addRow("last surrogate") << QByteArray("\xED\xBF\xBF") << false;
    QTest::addRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::addRow("lead byte F5") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::addRow("byte FF") << QByteArray("\xFF") << false;
    QTest::addRow("continuation byte alone") << QByteArray("\x80") << false;
    QTest::addRow("ASCII where a continuation belongs") << QByteArray("\xE2\x82" "a") << false;
    QTest::addRow("sequence cut short") << QByteArray("\xE2\x82") << false;
}

// Each sequence is checked behind and before runs of other text of many lengths, so that it meets
// the byte-wise path, the eight-byte steps and the 32-byte blocks at every alignment, after ASCII
// and after sequences of every length; each check (the one of this processor and the byte-wise
// one that works everywhere) must agree. A sequence cut short is only cut short at the very end,
// so it is not followed by anything.
void Utf8CheckTest::sequencesAreJudgedWhereverTheyStand()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const bool cutShort = QByteArray(QTest::currentDataTag()) == "sequence cut short";
    const struct {
        const char *name;
        bool (*check)(const char *, qsizetype);
    } checks[] = {{"inline", codec::isValidUtf8}, {"scan", codec::isValidUtf8Scan}, {"bytewise", codec::isValidUtf8Bytewise}};
    for (const QByteArray &filler : {QByteArray("a"), QByteArray("\xC3\xA9"), QByteArray("\xE2\x82\xAC"), QByteArray("\xF0\x9F\x98\x80")}) {
        for (int before = 0; before <= 70; ++before) {
            for (const int after : {0, 1, 8, 40}) {
                if (cutShort && after > 0)
                    continue;
                const QByteArray text = filler.repeated(before) + bytes + filler.repeated(after);
                for (const auto &check : checks) {
                    if (check.check(text.constData(), text.size()) != valid)
                        QFAIL(qPrintable(QStringLiteral("%1 check wrong with %2 x \"%3\" before and %4 after")
                                             .arg(QLatin1String(check.name))
                                             .arg(before)
                                             .arg(QString::fromUtf8(filler))
                                             .arg(after)));
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(Utf8CheckTest)
#include "utf8_check_test.moc"
