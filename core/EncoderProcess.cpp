#include "core/EncoderProcess.h"

#include "core/CommandLine.h"
#include "core/EncoderChoice.h"
#include "core/RunChecks.h"
#include "core/ShortString.h"
#include "core/SourceTags.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN
#include "core/ConsoleHost.h"
#include "core/ConsoleLook.h"
#else
#include "core/ConsoleWindow.h"

#include <QProcessEnvironment>
#include <langinfo.h>
#include <strings.h>
#endif

QString EncoderPath;
bool EncoderFound = false;
QString CommandLine;
QString ConsoleTitle;

namespace {

#ifdef Q_OS_WIN
const char EncoderName[] = "LAME.exe";
// Passed to every run; only the title changes from run to run.
STARTUPINFOW StartupInfo;
// What Windows ends a console program with whose console was closed.
constexpr DWORD ClosedConsoleExit = 0xC000013A; // STATUS_CONTROL_C_EXIT
// Wine instead takes the console away and lets the program run on. There
// each run's console host is watched: once it has ended while its encoder
// still runs, the run is ended as Windows would have ended it. A host ends
// only after the last program of its console, so an encoder that ends by
// itself never counts as one whose console was closed; a host gone for half
// a second while the encoder runs on has lost its console.
constexpr int ConsoleCheckMs = 50;
constexpr int ConsoleGoneChecks = 10;
// Decided once: the watch is for Wine only. Windows ends the encoder itself,
// and there a console may be handed on to another terminal's host.
bool WatchConsoleHost = false;

#else
const char EncoderName[] = "lame";
#endif
// A run whose console was closed, or that the program's end stops, gets this
// long to end before it is killed.
constexpr int CloseGraceMs = 1000;
#ifndef Q_OS_WIN

// The arguments go out UTF-8 encoded. Under a locale that is not UTF-8 the
// encoder drops ID3 texts it cannot convert, so such runs get a UTF-8 one.
bool ForceUtf8Locale = false;

bool LocaleIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}
#endif

bool RunsStopped = false;
// The running encoder's stop, while there is one.
std::function<void()> StopRunning;

#ifndef Q_OS_WIN
// One console serves every run: shown when its run starts and hidden when
// it ends, so each run still gets a console window of its own to look at,
// without a native window made and destroyed per run.
QPointer<TConsoleWindow> Console;

TConsoleWindow* ConsoleFor(const QString& title)
{
    if (Console)
        Console->Reset(title);
    else
        Console = new TConsoleWindow(title);
    return Console;
}
#endif

// What the failure report says about a run that did not make its file.
std::optional<TRunFailure> FailureOf(const TJob& job, const QProcess& process, bool closedByUser,
                                     bool stopped, const QString& lastLine)
{
    QString line;
    if (process.error() == QProcess::FailedToStart)
        line = QStringLiteral("Der Encoder konnte nicht gestartet werden.");
    else if (closedByUser)
        line = QStringLiteral("Abgebrochen: Das Konsolenfenster wurde geschlossen.");
    else if (stopped)
        line = QStringLiteral("Abgebrochen: Ferlo wurde beendet.");
    else if (process.exitStatus() == QProcess::CrashExit)
        line = !lastLine.isEmpty() ? lastLine
                                   : QStringLiteral("Der Encoder wurde unerwartet beendet.");
    else if (process.exitCode() != 0)
        line = !lastLine.isEmpty() ? lastLine
                                   : QStringLiteral("Der Encoder endete mit dem Fehlercode %1.")
                                         .arg(process.exitCode());
    else
        return std::nullopt;
    return TRunFailure{job.InFile, line, false};
}

// A run that was stopped or died of a signal leaves an MP3 that ends
// anywhere but looks whole: it goes. A run that ended by itself keeps its
// file, whatever its exit status. The input is never touched.
bool RemovePartialOutput(const TJob& job, const QProcess& process, bool cutOff)
{
    if (process.error() == QProcess::FailedToStart || job.OutFile.isEmpty())
        return false;
    if (!cutOff && process.exitStatus() != QProcess::CrashExit)
        return false;
    const QFileInfo out(job.OutFile);
    if (!out.isFile() || out.absoluteFilePath() == QFileInfo(job.InFile).absoluteFilePath())
        return false;
    return QFile::remove(job.OutFile);
}

} // namespace

void InitEncoderCore()
{
#ifdef Q_OS_WIN
    StartupInfo = {};
    StartupInfo.cb = sizeof(StartupInfo);
    StartupInfo.dwXCountChars = 80;
    StartupInfo.dwYCountChars = 24;
    StartupInfo.dwFillAttribute = 0x70;
    StartupInfo.dwFlags = STARTF_USEFILLATTRIBUTE | STARTF_USESHOWWINDOW | STARTF_USECOUNTCHARS;
    StartupInfo.wShowWindow = SW_SHOWNOACTIVATE;
    WatchConsoleHost = RunsUnderWine();
#endif
    EncoderPath = QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator() +
                  QLatin1String(EncoderName);
    QFileInfo info(EncoderPath);
#ifndef Q_OS_WIN
    // No encoder file of its own here, or one that may not be the user's:
    // the system-wide one will do. A directory of that name is no encoder.
    const QString distrust = info.isFile() ? EncoderDistrust(EncoderPath) : QString();
    if (!info.isFile() || !distrust.isEmpty()) {
        const QString onPath = QStandardPaths::findExecutable(QLatin1String(EncoderName));
        if (!distrust.isEmpty())
            ReportEncoderChoice(EncoderPath, distrust, onPath);
        if (!onPath.isEmpty() || !distrust.isEmpty()) {
            EncoderPath = onPath;
            info.setFile(onPath);
        }
    } else {
        ReportEncoderChoice(EncoderPath, QString(), EncoderPath);
    }
#endif
    EncoderFound = info.isFile();
#ifndef Q_OS_WIN
    ForceUtf8Locale = !LocaleIsUtf8();
#endif
    CommandLine.clear();
    ConsoleTitle.clear();
    RunsStopped = false;
}

void DoneEncoderCore()
{
#ifndef Q_OS_WIN
    delete Console;
#endif
    EncoderPath.clear();
    CommandLine.clear();
    ConsoleTitle.clear();
    EncoderFound = false;
}

void StopEncoderRuns()
{
    RunsStopped = true;
    if (StopRunning)
        StopRunning();
}

bool EncoderRunsStopped()
{
    return RunsStopped;
}

std::optional<TRunFailure> EncodeJob(const TJob& job)
{
    if (!job.DoIt || RunsStopped)
        return std::nullopt;
    // What is known to be no audio, or would overwrite the input, is not run.
    if (const QString refusal = RefusalBeforeRun(job); !refusal.isEmpty())
        return TRunFailure{job.InFile, refusal, false};

    // One list of arguments: its text is what is shown (and what Windows
    // gets), its items are the encoder's argv. No shell in between.
    // The source's cover goes to a file of this run's own, removed after it.
    const std::unique_ptr<QTemporaryFile> cover = MakeCoverFile(job);
    TJob withCover = job;
    if (cover)
        withCover.CoverFile = cover->fileName();
    const TCommandArgs args = BuildCommandArgs(CurrentSettings, withCover);
    const QString argumentText = RenderArgumentText(args);
    CommandLine = EncoderPath + argumentText;
    ConsoleTitle =
        CutText(QLatin1String("Ferlo - Codiere ") + FileNameOf(job.InFile) + QLatin1String(" ..."),
                ConsoleTitleCapacity);

    QProcess process;
    process.setProgram(EncoderPath);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });

    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&killTimer, &QTimer::timeout, &process, &QProcess::kill);
    // Asked to end, then killed when it does not.
    const auto endRun = [&] {
        if (process.state() == QProcess::NotRunning || killTimer.isActive())
            return;
        process.terminate();
        killTimer.start(CloseGraceMs);
    };
    bool stopped = false;
    bool closedByUser = false;
    StopRunning = [&] {
        stopped = true;
        endRun();
    };
    const auto runEnded = qScopeGuard([] { StopRunning = nullptr; });

#ifdef Q_OS_WIN
    // The encoder gets a console of its own and writes into it.
    process.setNativeArguments(argumentText);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    std::wstring commandLine = CommandLine.toStdWString(); // CreateProcessW may write to it
    std::wstring title = ConsoleTitle.toStdWString();
    process.setCreateProcessArgumentsModifier([&](QProcess::CreateProcessArguments* a) {
        a->arguments = commandLine.data();
        a->inheritHandles = false;
        a->flags = (a->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
        *a->startupInfo = StartupInfo;
        a->startupInfo->lpTitle = title.data();
    });
    DressConsoleOnStart(&process, StartupInfo);
    HANDLE encoder = nullptr;
    HANDLE host = nullptr;
    int goneChecks = 0;
    QTimer consoleCheck;
    QObject::connect(&consoleCheck, &QTimer::timeout, &process, [&] {
        // The encoder's own handle says whether it runs at this moment;
        // QProcess hears of its end only later, from the event loop.
        if (::WaitForSingleObject(encoder, 0) != WAIT_TIMEOUT)
            return;
        if (!host)
            host = OpenConsoleHostOf(encoder);
        else if (::WaitForSingleObject(host, 0) == WAIT_OBJECT_0 &&
                 ++goneChecks >= ConsoleGoneChecks) {
            // Fails on an encoder that has ended meanwhile: its own exit
            // status stands.
            ::TerminateProcess(encoder, ClosedConsoleExit);
            consoleCheck.stop();
        }
    });
    QObject::connect(&process, &QProcess::started, &consoleCheck, [&] {
        if (!WatchConsoleHost)
            return;
        encoder = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, DWORD(process.processId()));
        if (encoder)
            consoleCheck.start(ConsoleCheckMs);
    });

#else
    process.setArguments(ArgumentList(args));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (ForceUtf8Locale) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
    }

    TConsoleWindow* console = ConsoleFor(ConsoleTitle);
    QObject run; // ends this run's connections to the console with it
    QStringDecoder decoder(QStringDecoder::System);
    QObject::connect(&process, &QProcess::started, console, &QWidget::show);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &run, [&] {
        const QByteArray bytes = process.readAllStandardOutput();
        console->AppendOutput(QString(decoder.decode(bytes)));
    });
    QObject::connect(console, &TConsoleWindow::closedByUser, &run, [&] {
        closedByUser = true;
        endRun();
    });
#endif

    // Should the application quit mid-run, ~QProcess ends and reaps the encoder.
    process.start();
    if (process.state() != QProcess::NotRunning)
        loop.exec();
#ifdef Q_OS_WIN
    consoleCheck.stop();
    for (HANDLE h : {encoder, host})
        if (h)
            ::CloseHandle(h);
    closedByUser = process.exitStatus() == QProcess::CrashExit &&
                   DWORD(process.exitCode()) == ClosedConsoleExit;
    const QString lastLine;
#else
    if (process.bytesAvailable() > 0)
        console->AppendOutput(QString(decoder.decode(process.readAllStandardOutput())));
    console->hide();
    const QString lastLine = console->Text().LastLine();
#endif
    std::optional<TRunFailure> failure = FailureOf(job, process, closedByUser, stopped, lastLine);
    if (failure && !closedByUser && !stopped && process.error() != QProcess::FailedToStart &&
        process.exitStatus() == QProcess::NormalExit)
        failure->Cause = CauseOfFailedRun(job);
    if (failure)
        failure->PartialRemoved = RemovePartialOutput(job, process, closedByUser || stopped);
    return failure;
}

std::vector<TRunFailure> EncodeAllJobs()
{
    // A copy each: the list may be rebuilt while a run's event loop spins.
    std::vector<TRunFailure> failures;
    for (int32_t i = 0; i < JobCount && size_t(i) < Jobs.size() && !RunsStopped; ++i) {
        const TJob job = Jobs[size_t(i)];
        if (auto failure = EncodeJob(job))
            failures.push_back(*failure);
    }
    return failures;
}
