#include "ui/SessionEnd.h"

#include "encoder/EncoderProcess.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <exception>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool Ending = false;
// Ended by the desktop rather than the close box: by a signal, or by the
// session manager, whose end reaches the loop as a quit with the main
// window still open.
bool ByDesktop = false;
bool Watching = false; // from the first WatchSessionEnd() on
bool MainWindowClosed = false;
// How often the end looks again whether the dialogs' and the run's loops
// have returned.
constexpr int UnwindPollMs = 20;

void CancelModalWindows()
{
    // Innermost first; each one closed makes the one below it the active
    // modal window. A window that refuses is tried again on the next poll.
    for (int i = 0; i < 16; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
        if (QApplication::activeModalWidget() == w)
            return;
    }
}

void PrintError(const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The session manager's save, before a logout or for a checkpoint.
void SaveSettingsNow()
{
    if (!MainForm)
        return;
    try {
        MainForm->SaveSettings();
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
    }
}

#ifndef Q_OS_WIN
// The handler only writes the signal's number into a pipe; the loop reads it
// and ends the program there, outside the handler.
int SignalPipe[2] = {-1, -1};

void OnEndSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    if (write(SignalPipe[1], &byte, 1) < 0) {
        // Full: an end is already on its way.
    }
    errno = saved;
}

void WatchEndSignals()
{
    static QSocketNotifier* notifier = nullptr;
    if (notifier)
        return;
    if (pipe(SignalPipe) != 0)
        return;
    for (int fd : SignalPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC); // the encoder gets none of them
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        ByDesktop = true;
        EndProgram();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}
#endif

} // namespace

void WatchSessionEnd()
{
    Ending = false;
    ByDesktop = false;
    MainWindowClosed = false;
    if (!Watching) {
        Watching = true;
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp,
                         [] { MainWindowClosed = true; });
    }
#ifndef Q_OS_WIN
    WatchEndSignals();
#endif
#ifndef QT_NO_SESSIONMANAGER
    // A logout may end the program without a word after this: what the
    // close box would save is saved now.
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                         [](QSessionManager&) { SaveSettingsNow(); });
        QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp,
                         [](QSessionManager&) { SaveSettingsNow(); });
    }
#endif
}

void EndProgram()
{
    Ending = true;
    StopEncoderRuns();
    CancelModalWindows();
    // Inside a dialog or a run the loops must return first.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(UnwindPollMs, qApp, &EndProgram);
        return;
    }
    if (MainForm)
        MainForm->close();
    QCoreApplication::quit();
}

bool ProgramEnding()
{
    return Ending;
}

void QuitAsked()
{
    if (Watching && !MainWindowClosed)
        ByDesktop = true;
}

void ReportRefusedWrite(const QString& text)
{
    if (ByDesktop)
        PrintError(text);
    else
        TFerloApplication::ShowError(text);
}
