// Explorer's starts for a selection of files, as threads: a message-only
// window belongs to its thread, so each thread stands for one start.
#include "desktop/WindowsApi.h"
#include "ui/OpenWithHandOver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

class TestOpenWith : public QObject
{
    Q_OBJECT

private slots:
    void oneBatchInOrder();
    void afterCollectionOnItsOwn();
    void slowStartWaitedFor();
    void endedStartNotWaitedFor();
    void hungCollectorPassedBy();
    void abandonedMutex();
};

namespace {

const TOpenWithTimes Quick{1000, 5000, 500, 2000};

QString Channel(const char* test)
{
    return QStringLiteral("FerloOpenWithTest-%1-%2")
        .arg(QLatin1String(test))
        .arg(GetCurrentProcessId());
}

// Until the channel's collector window is there.
bool CollectorUp(const QString& channel)
{
    const std::wstring title = channel.toStdWString();
    for (int i = 0; i < 200; ++i) {
        if (FindWindowExW(HWND_MESSAGE, nullptr, L"FerloOpenWith", title.c_str()))
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace

// Names of any characters and any length, the collector's own first, then
// the others' in the order they came; each sender ends handed over.
void TestOpenWith::oneBatchInOrder()
{
    const QString channel = Channel("order");
    const QStringList own{QStringLiteral("C:\\Musik\\eins.wav")};
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("C:\\%1\\Lied %2.flac").arg(QString(200, u'ß')).arg(i);
    const QList<QStringList> sent{
        {QStringLiteral("C:\\Straße\\Ünd 日本語 \U0001F3B5.wav")},
        {QStringLiteral("\\\\server\\share\\a b.mp3"), QStringLiteral("C:\\x\\\u00A0.ogg")},
        many,
    };
    TOpenWithResult collected;
    std::thread collector([&] { collected = HandOverOpenWith(own, channel, Quick); });
    QVERIFY(CollectorUp(channel));
    bool allHandedOver = true;
    for (const QStringList& names : sent) {
        const TOpenWithResult result = HandOverOpenWith(names, channel, Quick);
        allHandedOver = allHandedOver && result.HandedOver;
    }
    collector.join();
    QVERIFY(allHandedOver);
    QVERIFY(!collected.HandedOver);
    QStringList expected = own;
    for (const QStringList& names : sent)
        expected += names;
    QCOMPARE(collected.Names.size(), expected.size());
    QVERIFY(collected.Names == expected);
}

// Once the quiet period is over, the next start collects on its own.
void TestOpenWith::afterCollectionOnItsOwn()
{
    const QString channel = Channel("after");
    QElapsedTimer clock;
    clock.start();
    const TOpenWithResult first = HandOverOpenWith({QStringLiteral("C:\\a.wav")}, channel, Quick);
    QVERIFY(!first.HandedOver);
    QCOMPARE(first.Names, QStringList{QStringLiteral("C:\\a.wav")});
    QVERIFY2(clock.elapsed() >= Quick.QuietMs - 20, qPrintable(QString::number(clock.elapsed())));
    const TOpenWithResult second = HandOverOpenWith({QStringLiteral("C:\\b.wav")}, channel, Quick);
    QVERIFY(!second.HandedOver);
    QCOMPARE(second.Names, QStringList{QStringLiteral("C:\\b.wav")});
}

// A start that said it is coming and hands over long after the quiet
// period (its start-up slow on a busy machine) is still in the batch; the
// collector's own slow start-up counts as collecting time too.
void TestOpenWith::slowStartWaitedFor()
{
    const QString channel = Channel("slow");
    const int slow = 2 * Quick.QuietMs; // a start-up slower than the quiet period
    TOpenWithStart collector(channel, Quick);
    QVERIFY(CollectorUp(channel));
    TOpenWithResult late;
    std::thread sender([&] {
        TOpenWithStart start(channel, Quick);
        Sleep(DWORD(2 * slow)); // slower still than the collector's
        late = start.HandOver({QStringLiteral("C:\\spät.wav")});
    });
    Sleep(DWORD(slow)); // the collector's own start-up
    const TOpenWithResult early =
        HandOverOpenWith({QStringLiteral("C:\\früh.wav")}, channel, Quick);
    const TOpenWithResult collected = collector.HandOver({QStringLiteral("C:\\a.wav")});
    sender.join();
    QVERIFY(early.HandedOver);
    QVERIFY(late.HandedOver);
    QCOMPARE(collected.Names,
             (QStringList{QStringLiteral("C:\\a.wav"), QStringLiteral("C:\\früh.wav"),
                          QStringLiteral("C:\\spät.wav")}));
}

// A start that said it is coming but ends without handing over (it died, or
// its object went without names) keeps the collector only to the quiet
// period, not to the last-resort bound.
void TestOpenWith::endedStartNotWaitedFor()
{
    const QString channel = Channel("ended");
    TOpenWithStart collector(channel, Quick);
    QVERIFY(CollectorUp(channel));
    std::thread died([&] {
        new TOpenWithStart(channel, Quick); // never handed over nor withdrawn: the thread ends
    });
    died.join();
    std::thread withdrawn([&] { TOpenWithStart start(channel, Quick); });
    withdrawn.join();
    QElapsedTimer clock;
    clock.start();
    const TOpenWithResult result = collector.HandOver({QStringLiteral("C:\\a.wav")});
    QCOMPARE(result.Names, QStringList{QStringLiteral("C:\\a.wav")});
    QVERIFY2(clock.elapsed() < Quick.MostMs, qPrintable(QString::number(clock.elapsed())));
}

// A collector that answers no more: the start runs with its own names, in
// bounded time, and those waiting behind it do the same.
void TestOpenWith::hungCollectorPassedBy()
{
    const QString channel = Channel("hung");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread hung([&] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FerloOpenWith";
        RegisterClassExW(&windowClass);
        HWND window = CreateWindowExW(0, L"FerloOpenWith", channel.toStdWString().c_str(), 0, 0, 0,
                                      0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        WaitForSingleObject(release, INFINITE); // answers nothing meanwhile
        DestroyWindow(window);
    });
    QVERIFY(CollectorUp(channel));
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> onTheirOwn{0};
    std::thread behind([&] {
        if (!HandOverOpenWith({QStringLiteral("C:\\c.wav")}, channel, Quick).HandedOver)
            ++onTheirOwn;
    });
    const TOpenWithResult result = HandOverOpenWith({QStringLiteral("C:\\b.wav")}, channel, Quick);
    behind.join();
    const qint64 elapsed = clock.elapsed();
    SetEvent(release);
    hung.join();
    CloseHandle(release);
    // The collectors after it register the class with their own procedure.
    UnregisterClassW(L"FerloOpenWith", GetModuleHandleW(nullptr));
    QVERIFY(!result.HandedOver);
    QCOMPARE(result.Names, QStringList{QStringLiteral("C:\\b.wav")});
    QCOMPARE(onTheirOwn.load(), 1);
    QVERIFY2(elapsed < 4 * Quick.SendMs + 2000, qPrintable(QString::number(elapsed)));
}

// A start that died holding the mutex keeps no one waiting.
void TestOpenWith::abandonedMutex()
{
    const QString channel = Channel("abandoned");
    std::thread died([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE,
                                    (QStringLiteral("Local\\") + channel).toStdWString().c_str());
        Q_UNUSED(mutex); // ends owning it, never closed
    });
    died.join();
    QElapsedTimer clock;
    clock.start();
    const TOpenWithResult result = HandOverOpenWith({QStringLiteral("C:\\a.wav")}, channel, Quick);
    QVERIFY(!result.HandedOver);
    QCOMPARE(result.Names, QStringList{QStringLiteral("C:\\a.wav")});
    QVERIFY2(clock.elapsed() < Quick.LockMs, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestOpenWith)
#include "test_openwith.moc"
