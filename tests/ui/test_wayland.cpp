// Ferlo on a Wayland compositor (a headless weston, scripts/with-weston):
// maximize requests, the main window during a batch, dialogs placed by the
// compositor over the main window.
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// Counts the destruction of a window's surface: a Wayland toplevel that
// goes loses its place.
class TSurfaceWatch : public QObject
{
public:
    explicit TSurfaceWatch(QWindow* w) { w->installEventFilter(this); }
    int destroyed = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            ++destroyed;
        return false;
    }
};

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void maximizeLeavesWindowAsItIs_data();
    void maximizeLeavesWindowAsItIs();
    void mainWindowKeepsItsSurfaceDuringBatch();
    void dialogsTransientForMainWindow();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestWayland::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             qPrintable(QGuiApplication::platformName()));
}

void TestWayland::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(InstallFakeLame(m_dir->filePath(QStringLiteral("lame"))));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(m_dir->filePath(QStringLiteral("log"))));
    SetUpUnits();
    QVERIFY(EncoderFound);
    CreateForms();
}

void TestWayland::cleanup()
{
    DestroyForms();
    ReleaseUnits();
    UnsetFakeLameEnv();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestWayland::maximizeLeavesWindowAsItIs_data()
{
    QTest::addColumn<QString>("window");
    for (const char* w : {"MainForm", "JobForm", "InfoForm", "console", "message box"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestWayland::maximizeLeavesWindowAsItIs()
{
    // What the title bar's maximize button does: the window asks the
    // compositor to be maximized, which answers with the whole screen. A
    // window that keeps its fixed size then loses its connection, and the
    // program with it.
    QFETCH(QString, window);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    std::unique_ptr<QWidget> own;
    QWidget* w = nullptr;
    if (window == QLatin1String("MainForm"))
        w = MainForm;
    else if (window == QLatin1String("JobForm"))
        w = JobForm;
    else if (window == QLatin1String("InfoForm"))
        w = InfoForm;
    else if (window == QLatin1String("console"))
        w = (own = std::make_unique<TConsoleWindow>(QStringLiteral("Ferlo - Codiere x.wav ...")))
                .get();
    else {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ferlo"),
                                    QStringLiteral("Text"), QMessageBox::Ok, MainForm);
        own.reset(box);
        w = box;
    }
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    const QSize size = w->size();

    w->windowHandle()->setWindowStates(w->windowHandle()->windowStates() | Qt::WindowMaximized);
    // Every repaint commits the window's size to the compositor.
    for (int i = 0; i < 25; ++i) {
        w->update();
        QTest::qWait(40);
    }
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMaximized));
    QTRY_COMPARE(w->size(), size);
    QVERIFY(w->isVisible());
    w->hide();
}

void TestWayland::mainWindowKeepsItsSurfaceDuringBatch()
{
    // Hiding would destroy the toplevel, and the compositor would place it
    // anew: the main window stays mapped, disabled and without drops.
    qputenv("FAKE_LAME_SLEEP_MS", "300");
    MainForm->SID3->setChecked(false);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    TSurfaceWatch surface(MainForm->windowHandle());
    const QString wav = m_dir->filePath(QStringLiteral("eins.wav"));
    QFile f(wav);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(WavStartOnly) == WavStartOnly.size());
    f.close();

    bool sawRun = false;
    bool inert = true;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget* c : QApplication::topLevelWidgets())
            if (qobject_cast<TConsoleWindow*>(c) && c->isVisible()) {
                sawRun = true;
                inert = inert && MainForm->isVisible() && !MainForm->isEnabled() &&
                        !MainForm->acceptDrops();
            }
    });
    look.start(5);
    QVERIFY(DropFilesAt(MainForm, {wav}));
    QTRY_VERIFY_WITH_TIMEOUT(sawRun &&
                                 ReadLog(m_dir->filePath(QStringLiteral("log"))).size() == 1 &&
                                 MainForm->isEnabled(),
                             20000);
    QVERIFY(inert);
    QCOMPARE(surface.destroyed, 0);
    QVERIFY(MainForm->acceptDrops());
}

void TestWayland::dialogsTransientForMainWindow()
{
    // Only a transient window is placed over its parent by the compositor.
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QWindow* main = MainForm->windowHandle();
    for (QWidget* dialog : {static_cast<QWidget*>(JobForm), static_cast<QWidget*>(InfoForm)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowHandle()->transientParent(), main);
        dialog->hide();
    }
    QWindow* boxParent = nullptr;
    const auto lookAtBox = [&](QWidget* box) {
        boxParent = box->windowHandle()->transientParent();
        box->close();
    };
    TModalScript boxes({lookAtBox, lookAtBox});
    ShowMessage(MainForm, QStringLiteral("Frage"));
    QCOMPARE(boxParent, main);
    boxParent = nullptr;
    TFerloApplication::ShowError(QStringLiteral("Unable to write to Ferlo389.ini"));
    QCOMPARE(boxParent, main);
}

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland.moc"
