// A batch's progress and end as the desktop hears of them over the session
// bus: the launcher entry's updates and the notification, caught by a
// stand-in notification server on a D-Bus session of the test's own
// (dbus-run-session), and a click on the notification. Also without a bus.
#include "desktop/TaskbarProgress.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"
#include "jobs/JobList.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"
#include "tests/support/WavFile.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The desktop's side: a notification server, and an ear for launcher entries.
class TDesktop : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNotice
    {
        QString app, summary, body;
        QStringList actions;
    };
    struct TEntry
    {
        QString app;
        QVariantMap properties;
    };

    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    QList<TNotice> notices;
    QList<TEntry> entries;

    bool Up()
    {
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               bus.connect(QString(), QString(),
                           QStringLiteral("com.canonical.Unity.LauncherEntry"),
                           QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
    }

    // The user clicks the notification.
    void Click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus.send(signal);
    }

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int)
    {
        notices << TNotice{app, summary, body, actions};
        return uint(40 + notices.size());
    }

private slots:
    void Update(const QString& app, const QVariantMap& properties)
    {
        entries << TEntry{app, properties};
    }
};

} // namespace

class TestBatchDesktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void launcherEntryAndNotice();
    void noticeThoughTheWindowComesBackActive();
    void noSessionBus();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    // Runs a batch over the files, the window it came from never shown
    // unless show says how it comes back.
    void Run(
        const QStringList& files, QWidget* main, std::function<void()> show = [] {});

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestBatchDesktop::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(Path(QStringLiteral("log"))));
    qputenv("FAKE_LAME_SLEEP_MS", "100");
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    QVERIFY(EncoderFound);
    BatchNoticeSeconds = 0; // every batch is a long one
}

void TestBatchDesktop::cleanup()
{
    UnsetFakeLameEnv();
    DoneEncoderCore();
    InitJobs(0);
    BatchNoticeSeconds = 20;
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestBatchDesktop::Run(const QStringList& files, QWidget* main, std::function<void()> show)
{
    BuildJobList(files);
    TBatchWindow window;
    window.Window = main;
    window.ReadSettings = [] { return TEncoderSettings(); };
    window.Hide = [] {};
    window.Show = std::move(show);
    RunJobs(window);
}

// Progress and count on the launcher entry while the batch runs, gone at its
// end; then a notification that names the outcome, and a click on it brings
// Ferlo back (the report where it is still open, else the main window).
void TestBatchDesktop::launcherEntryAndNotice()
{
    TDesktop desktop;
    QVERIFY(desktop.Up());
    QStringList wavs;
    for (const char* name : {"eins.wav", "zwei.wav", "drei.wav"}) {
        wavs << Path(QLatin1String(name));
        QVERIFY(WriteWav(wavs.last(), 1));
    }
    qputenv("FAKE_LAME_FAIL_ON", "zwei");
    qputenv("FAKE_LAME_EXIT", "1");

    TModalScript boxes({[](QWidget* report) { report->close(); }});
    QWidget main;
    Run(wavs, &main);
    QCOMPARE(boxes.shown.size(), 1);
    QTRY_COMPARE(desktop.notices.size(), 1);
    // The user, working elsewhere, clicks it: Ferlo comes back.
    QWidget elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    elsewhere.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &elsewhere);
    QVERIFY(!main.isVisible());
    desktop.Click(41);
    QTRY_COMPARE(QApplication::activeWindow(), &main);

    const TDesktop::TNotice notice = desktop.notices.first();
    QCOMPARE(notice.app, QStringLiteral("Ferlo"));
    QCOMPARE(notice.body, QStringLiteral("2 Dateien codiert, 1 nicht codiert"));
    QVERIFY(notice.actions.contains(QStringLiteral("default")));

    QTRY_VERIFY(
        !desktop.entries.isEmpty() &&
        !desktop.entries.last().properties.value(QStringLiteral("progress-visible")).toBool());
    double last = 0;
    QList<qint64> counts;
    // Each update shows what the one before did not: another step of the
    // bar or another count, not the window's every refresh.
    std::pair<int, qint64> shown{-1, -1};
    for (const TDesktop::TEntry& e : desktop.entries) {
        QCOMPARE(e.app, LauncherAppUri());
        const QVariantMap& p = e.properties;
        if (!p.value(QStringLiteral("progress-visible")).toBool()) {
            shown = {-1, -1};
            continue;
        }
        const double progress = p.value(QStringLiteral("progress")).toDouble();
        QVERIFY(progress >= last && progress <= 1);
        last = progress;
        const qint64 count = p.value(QStringLiteral("count")).toLongLong();
        QCOMPARE(p.value(QStringLiteral("count-visible")).toBool(), count > 0);
        const std::pair<int, qint64> now{qRound(progress * TTaskbarProgress::Steps), count};
        QVERIFY2(now != shown, qPrintable(QStringLiteral("%1 twice").arg(progress)));
        shown = now;
        if (counts.isEmpty() || counts.last() != count)
            counts << count;
    }
    QCOMPARE(counts, (QList<qint64>{3, 2, 1, 0}));
    const QVariantMap end = desktop.entries.last().properties;
    QVERIFY(!end.value(QStringLiteral("count-visible")).toBool());
}

// On Windows the window that comes back at the batch's end is active at
// once: the batch was spent elsewhere all the same, and is told of.
void TestBatchDesktop::noticeThoughTheWindowComesBackActive()
{
    TDesktop desktop;
    QVERIFY(desktop.Up());
    QStringList wavs;
    for (const char* name : {"eins.wav", "zwei.wav"}) {
        wavs << Path(QLatin1String(name));
        QVERIFY(WriteWav(wavs.last(), 1));
    }
    QWidget main;
    bool active = false;
    Run(wavs, &main, [&] {
        main.show();
        main.activateWindow();
        active = QTest::qWaitForWindowActive(&main);
    });
    QVERIFY(active);
    QTRY_COMPARE(desktop.notices.size(), 1);
    QCOMPARE(desktop.notices.first().body, QStringLiteral("2 Dateien codiert"));
}

// No session bus: the batch runs and ends as ever, and nothing waits for a
// bus nor starts one.
void TestBatchDesktop::noSessionBus()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    // Qt's own use of the bus may still have libdbus start one for the
    // display (dbus-x11), which ends with the display but leaves its address
    // in ~/.dbus: a home of the test's own keeps the user's clean.
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QVERIFY(!SessionBusThere());
    QStringList wavs;
    for (const char* name : {"eins.wav", "zwei.wav"}) {
        wavs << Path(QLatin1String(name));
        QVERIFY(WriteWav(wavs.last(), 1));
    }
    TModalScript boxes;
    QWidget main;
    Run(wavs, &main);
    QCOMPARE(boxes.shown.size(), 0); // all made: no report
    QCOMPARE(ReadLog(Path(QStringLiteral("log"))).size(), 2);
}

QTEST_MAIN(TestBatchDesktop)
#include "test_batch_desktop.moc"
