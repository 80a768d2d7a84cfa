#include "services/reading/reading_service.h"
#include "speech/espeak_speech_engine.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tavro;

// The reading service on the real built-in engine: every sentence is really synthesised and played
// into the test session's null sink, so the order of events is the one a reader sees.
class ReadingAloudTest : public QObject {
    Q_OBJECT
private slots:
    void readsSentencesInOrderAndEndsIdle();
};

void ReadingAloudTest::readsSentencesInOrderAndEndsIdle()
{
    ReadingService reader(std::make_unique<EspeakSpeechEngine>());
    QSignalSpy indexes(&reader, &ReadingService::currentIndexChanged);
    QSignalSpy states(&reader, &ReadingService::stateChanged);

    const QStringList sentences{u"Es war einmal ein König."_s, u"Er hatte drei Töchter."_s,
                                u"Die jüngste war die schönste."_s};
    QCoro::waitFor(reader.startFrom(sentences, 0, u"de-DE"_s));

    // Three short sentences take a few seconds of real audio; the bound only guards a hang.
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().first().value<ReadingState>() == ReadingState::Idle,
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(indexes.size(), 4, 2000);

    QList<int> reported;
    for (const auto &args : indexes)
        reported.append(args.first().toInt());
    QCOMPARE(reported, (QList<int>{0, 1, 2, 0}));
    QCOMPARE(states.first().first().value<ReadingState>(), ReadingState::Playing);
    QCOMPARE(states.size(), 2);
}

QTEST_GUILESS_MAIN(ReadingAloudTest)
#include "reading_aloud_test.moc"
