// Where the windows appear under a real window manager (openbox, with
// frames and its own placement): dialogs centred at every showing, the main
// window back in its place after a batch.
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QCheckBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The frame as the window system has it (the widget's copy follows only a
// move or resize of the window).
QRect FrameOf(QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
}

// Waits until the window manager has framed the window and left it still.
// The bounds only end a wait that has failed: a loaded machine's window
// manager may take seconds.
QRect SettledFrame(QWidget* w)
{
    if (!QTest::qWaitForWindowExposed(w, 30000) ||
        !QTest::qWaitFor([w] { return FrameOf(w) != w->geometry(); }, 30000))
        return QRect();
    // Settled: the same for half a second, the program having placed the
    // window anew for the frame it has learnt.
    QRect frame = FrameOf(w);
    int same = 0;
    for (int i = 0; i < 200 && same < 10; ++i) {
        QTest::qWait(50);
        same = FrameOf(w) == frame ? same + 1 : 0;
        frame = FrameOf(w);
    }
    return frame;
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialogCentredEveryShowing_data();
    void dialogCentredEveryShowing();
    void mainWindowBackInPlaceAfterBatch();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestPlacement::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestPlacement::cleanup()
{
    UnsetFakeLameEnv();
    DoneEncoderCore();
    InitJobs(0);
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestPlacement::dialogCentredEveryShowing_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("job dialog") << "JobForm";
    QTest::newRow("info window") << "InfoForm";
}

void TestPlacement::dialogCentredEveryShowing()
{
    QFETCH(QString, form);
    std::unique_ptr<QWidget> w;
    if (form == QLatin1String("JobForm"))
        w = std::make_unique<TJobForm>();
    else
        w = std::make_unique<TInfoForm>();
    const QPoint centre = w->screen()->geometry().center();
    QRect first;
    for (int showing = 1; showing <= 3; ++showing) {
        w->show();
        const QRect frame = SettledFrame(w.get());
        QVERIFY2(frame.height() > w->height(), "no frame from the window manager");
        QVERIFY2((frame.center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("showing %1: frame %2,%3 %4x%5, screen centre %6,%7")
                                .arg(showing)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(centre.x())
                                .arg(centre.y())));
        if (showing == 1)
            first = frame;
        QCOMPARE(frame, first);
        w->hide();
        QTest::qWait(100);
    }
}

void TestPlacement::mainWindowBackInPlaceAfterBatch()
{
    // The user moved the window (here through the window manager, as a drag
    // of its title bar does); a batch hides and shows it again.
    QVERIFY(InstallFakeLame(m_dir->filePath(QStringLiteral("lame"))));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(m_dir->filePath(QStringLiteral("log"))));
    qputenv("FAKE_LAME_SLEEP_MS", "200");
    InitEncoderCore();
    TMainForm form;
    MainForm = &form;
    TJobForm jobForm;
    JobForm = &jobForm;
    form.SID3->setChecked(false);
    form.show();
    SettledFrame(&form);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("windowmove"), QString::number(form.winId()),
                                QStringLiteral("700"), QStringLiteral("500")}),
             0);
    QTRY_COMPARE_WITH_TIMEOUT(form.geometry().topLeft(), QPoint(700, 500), 5000);
    const QRect before = SettledFrame(&form);

    const QString wav = m_dir->filePath(QStringLiteral("eins.wav"));
    QFile f(wav);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(WavStartOnly) == WavStartOnly.size());
    f.close();
    bool hidden = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { hidden = hidden || !form.isVisible(); });
    watch.start(5);
    QVERIFY(DropFilesAt(&form, {wav}));
    QTRY_VERIFY_WITH_TIMEOUT(hidden && form.isVisible(), 20000);
    QCOMPARE(SettledFrame(&form), before);
    QCOMPARE(form.geometry().topLeft(), QPoint(700, 500));
    JobForm = nullptr;
    MainForm = nullptr;
}

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_placement.moc"
