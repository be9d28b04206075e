// A batch's progress as its window tells it: counts, the share weighted by
// the sources' lengths, the time left once it is steady, and the texts.
#include "jobs/BatchProgress.h"

#include <QtTest>

class TestBatchProgress : public QObject
{
    Q_OBJECT

private slots:
    void countsAndShare();
    void unknownLengthsWeighAsTheMean();
    void runningJobsCountAtThePace();
    void timeLeft_data();
    void timeLeft();
    void texts_data();
    void texts();
};

void TestBatchProgress::countsAndShare()
{
    // 10 s, 30 s, 60 s; one switched off, one failing.
    TBatchProgress p(4);
    const double seconds[] = {10, 30, 60, 1000};
    for (size_t i = 0; i < 4; ++i)
        p.SetSeconds(i, seconds[i]);
    p.Skip(3);
    QCOMPARE(p.Total(), 3);
    QCOMPARE(p.Done(), 0);
    QCOMPARE(p.Share(0), 0.0);

    p.Started(0, 0);
    p.Started(1, 0);
    QCOMPARE(p.Running(), (std::vector<size_t>{0, 1}));
    p.Ended(1, true, 1); // failed at once: no pace from it
    QCOMPARE(p.Done(), 1);
    QCOMPARE(p.Failed(), 1);
    QCOMPARE(p.Share(1), 0.3); // by length, not by count (1 of 3)
    p.Ended(0, false, 2);
    p.Started(2, 2);
    QCOMPARE(p.Running(), std::vector<size_t>{2});
    QCOMPARE(p.Share(2), 0.4);
    QVERIFY(!p.Over());
    p.Ended(2, false, 14);
    QVERIFY(p.Over());
    QCOMPARE(p.Share(14), 1.0);
    QCOMPARE(p.Done(), 3);
    QCOMPARE(p.Failed(), 1);
    // A job skipped once it has run stays counted; an end told twice counts once.
    p.Skip(0);
    p.Ended(0, true, 15);
    QCOMPARE(p.Total(), 3);
    QCOMPARE(p.Failed(), 1);
}

void TestBatchProgress::unknownLengthsWeighAsTheMean()
{
    TBatchProgress p(4);
    p.SetSeconds(0, 10);
    p.SetSeconds(1, 30); // 2 and 3 unknown: 20 each
    p.Ended(2, false, 1);
    QCOMPARE(p.Share(1), 0.25);
    // None known: by count.
    TBatchProgress q(4);
    q.Ended(0, false, 1);
    QCOMPARE(q.Share(1), 0.25);
}

void TestBatchProgress::runningJobsCountAtThePace()
{
    TBatchProgress p(3);
    for (size_t i = 0; i < 3; ++i)
        p.SetSeconds(i, 100);
    p.Started(0, 0);
    p.Started(1, 0);
    QCOMPARE(p.Share(5), 0.0); // no pace yet
    p.Ended(0, false, 10);     // 10 s of source per second of run
    // Job 1 ran 10 s at that pace: nearly done, never counted as done.
    QCOMPARE(p.Share(10), (100 + 90) / 300.0);
    p.Started(2, 10);
    QCOMPARE(p.Share(15), (100 + 90 + 50) / 300.0);
}

void TestBatchProgress::timeLeft_data()
{
    QTest::addColumn<int>("ended");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("left"); // -1: none yet
    // Ten jobs of a minute each, one a second: the pace holds.
    QTest::newRow("at the start") << 0 << 0.5 << -1.0;
    QTest::newRow("one ended") << 1 << 1.0 << -1.0;
    QTest::newRow("two, too early") << 2 << 2.0 << -1.0;
    QTest::newRow("three") << 3 << 3.0 << 7.0;
    QTest::newRow("half") << 5 << 5.0 << 5.0;
    QTest::newRow("all") << 10 << 10.0 << 0.0;
}

void TestBatchProgress::timeLeft()
{
    QFETCH(int, ended);
    QFETCH(double, now);
    QFETCH(double, left);
    TBatchProgress p(10);
    for (size_t i = 0; i < 10; ++i)
        p.SetSeconds(i, 60);
    for (int i = 0; i < ended; ++i) {
        p.Started(size_t(i), i);
        p.Ended(size_t(i), false, i + 1);
    }
    const std::optional<double> got = p.SecondsLeft(now);
    if (left < 0) {
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        QCOMPARE(*got + 1, left + 1); // fuzzy compare around zero
    }
}

void TestBatchProgress::texts_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    QTest::newRow("count") << BatchCountText(37, 200) << QStringLiteral("37 von 200 Dateien");
    QTest::newRow("3 min") << TimeLeftText(170) << QStringLiteral("noch etwa 3 Min.");
    QTest::newRow("1 min") << TimeLeftText(61) << QStringLiteral("noch etwa 1 Min.");
    QTest::newRow("seconds") << TimeLeftText(41) << QStringLiteral("noch etwa 45 Sek.");
    QTest::newRow("a few seconds") << TimeLeftText(0.2) << QStringLiteral("noch etwa 5 Sek.");
    QTest::newRow("hours") << TimeLeftText(3 * 3600 + 125)
                           << QStringLiteral("noch etwa 3 Std. 2 Min.");
    QTest::newRow("summary") << BatchSummaryText(200, 2)
                             << QStringLiteral("200 Dateien codiert, 2 nicht codiert");
    QTest::newRow("summary, none failed")
        << BatchSummaryText(3, 0) << QStringLiteral("3 Dateien codiert");
    QTest::newRow("summary, one") << BatchSummaryText(1, 1)
                                  << QStringLiteral("1 Datei codiert, 1 nicht codiert");
}

void TestBatchProgress::texts()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "test_batchprogress.moc"
