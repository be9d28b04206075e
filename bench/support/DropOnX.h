#pragma once

// For the benchmarks of the main window's drop and batch on an X server:
// the set-up, the drop's events, the count of the window's hide events, and
// the run again under scripts/with-xvfb (the target defines FERLO_WITH_XVFB).
#include "bench/support/LameBatch.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/FileDrop.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

// The folder as the current one, an empty job list, the encoder found (lame
// on PATH); false, and said why, when not.
inline bool EncoderReadyIn(const QTemporaryDir& dir)
{
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    InitJobs(0);
    InitEncoderCore();
    if (!EncoderFound)
        std::printf("no encoder found (lame on PATH)\n");
    return EncoderFound;
}

// The events the window system sends for a drop of these files.
inline void Drop(QWidget* w, const QMimeData& mime)
{
    const QPoint pos(200, 160);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
}

// The MP3s of the last batch in the current folder gone, so that the next
// one asks nothing about files already there.
inline void RemoveOutputs()
{
    QDir here;
    for (const QString& mp3 : here.entryList({QStringLiteral("*.mp3")}, QDir::Files))
        here.remove(mp3);
}

// The drag data of these files (the caller owns it).
inline QMimeData* MimeFor(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

// Counts the window's hide events: a batch is over when the window was
// hidden and is shown again.
class THideCount : public QObject
{
public:
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

// The main window and the job dialog as the program makes them, no dialog
// before the runs, the window's hides counted; the window shown.
inline TMainForm* ShowFormsForBatch(THideCount& count)
{
    auto* form = new TMainForm;
    MainForm = form;
    JobForm = new TJobForm;
    form->SID3->setChecked(false);
    form->installEventFilter(&count);
    form->show();
    return form;
}

// The load average of the last 1, 5 and 15 minutes.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// The jobs of the files with the main window's settings, and the encoder's
// argv of each; empty where xargs could not split them.
inline std::vector<QStringList> JobArgvs(const QStringList& wavs, TMainForm* form)
{
    BuildJobList(wavs);
    CurrentSettings = form->ReadSettingsFromControls();
    return EncoderArgvs();
}

// What a runs-at-once bench on X starts from: `files` WAV copies of
// `seconds` in a folder with the encoder, the forms shown, the files' drop
// and their jobs' argvs. SetUp prints the platform line first, and is false
// where any of it fails.
struct TBenchBatch
{
    QTemporaryDir dir;
    THideCount count;
    TMainForm* form = nullptr;
    std::unique_ptr<QMimeData> mime;
    std::vector<QStringList> argvs;

    bool SetUp(int files, int seconds)
    {
        std::printf("platform %s, %d cores, load average at start %s\n",
                    qPrintable(QGuiApplication::platformName()), ProcessorCores(),
                    qPrintable(LoadAverage()));
        if (!EncoderReadyIn(dir))
            return false;
        const QStringList wavs = WavCopies(dir, files, seconds);
        form = ShowFormsForBatch(count);
        if (wavs.isEmpty() || !QTest::qWaitForWindowExposed(form))
            return false;
        mime.reset(MimeFor(wavs));
        argvs = JobArgvs(wavs, form);
        return !argvs.empty();
    }
};

// The forms gone again, the encoder's core and the job list released.
inline void CloseFormsAfterBatch()
{
    delete JobForm;
    JobForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    DoneEncoderCore();
    InitJobs(0);
}

// The consoles' cost is what an X server makes of them: not on xcb
// already, the program starts itself again under scripts/with-xvfb (with
// --wm under openbox, so that a window manager's round trips count as on a
// desktop), and returns only where that cannot be done.
inline void RunOnXServer(int argc, char** argv, bool windowManager = false)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "xcb" || qEnvironmentVariableIsSet("FERLO_BENCH_ON_X"))
        return;
    const char* withXvfb = FERLO_WITH_XVFB;
    if (access(withXvfb, X_OK) == 0 && !QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        setenv("FERLO_BENCH_ON_X", "1", 1);
        std::fflush(stdout);
        std::vector<char*> args{const_cast<char*>(withXvfb)};
        if (windowManager)
            args.push_back(const_cast<char*>("--wm"));
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(withXvfb, args.data());
    }
    std::printf("Xvfb not available: measured on %s\n",
                platform.isEmpty() ? "the default platform" : platform.constData());
}
