#include "encoder/EncoderProcess.h"

#include "console/ConsolePlaces.h"
#include "core/ShortString.h"
#include "decode/DecodePlan.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderChoice.h"
#include "encoder/ParallelRuns.h"
#include "encoder/RunChecks.h"
#include "encoder/RunOutput.h"
#include "encoder/RunScheduler.h"
#include "tags/JobTags.h"
#include "tags/TagWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include "console/ConsoleHost.h"
#include "console/ConsoleLook.h"
#else
#include "console/ConsoleWindow.h"
#include "desktop/WindowPlacement.h"

#include "encoder/ChildProcess.h"
#include "encoder/EarlyRun.h"
#include "encoder/RunLauncher.h"

#include <QProcessEnvironment>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>
#endif

QString EncoderPath;
bool EncoderFound = false;
QString CommandLine;
QString ConsoleTitle;
QString DecoderPath;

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
// A console of 80 x 24 cells with its frame, before it exists, for the
// places of runs at once.
const QSize ConsoleFrameEstimate(680, 430);

const char DecoderName[] = "ferlo-decode.exe";
#else
const char EncoderName[] = "lame";
const char DecoderName[] = "ferlo-decode";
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

#ifdef FERLO_DECODER
constexpr bool BuildHasDecoder = true;
#else
constexpr bool BuildHasDecoder = false;
#endif

#ifndef Q_OS_WIN
// One console per slot serves every run of that slot: shown when its run
// starts and hidden when it ends, so each run still gets a console window
// of its own to look at, without a native window made and destroyed per run.
std::vector<QPointer<TConsoleWindow>> Consoles;

// A title bar and a little more, in the screen's logical pixels.
constexpr int ConsoleStep = 32;
// The frame around a console, before the window manager has drawn one.
const QSize ConsoleDecoration(8, ConsoleStep);

// Which run a console serves; a hide asked for at a run's end is dropped
// once the next run has taken the console.
const char ConsoleRunProperty[] = "ferloRun";
quint64 ConsoleRuns = 0;

TConsoleWindow* ConsoleFor(TRunSlot slot, const QString& title)
{
    if (Consoles.size() <= size_t(slot.Index))
        Consoles.resize(size_t(slot.Index) + 1);
    QPointer<TConsoleWindow>& console = Consoles[size_t(slot.Index)];
    if (console)
        console->Reset(title);
    else
        console = new TConsoleWindow(title);
    console->setProperty(ConsoleRunProperty, ++ConsoleRuns);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return console;
    const QRect area = slot.Area.isEmpty() ? screen->availableGeometry() : slot.Area;
    const QSize full = console->FullSize() + ConsoleDecoration;
    const int least =
        ConsoleDecoration.height() + TConsoleWindow::LeastRows * console->CellSize().height();
    const QRect frame = ConsoleFrame(slot.Index, slot.Count, full, least, area, ConsoleStep);
    console->resize((frame.size() - ConsoleDecoration).expandedTo(QSize(1, 1)));
    // Runs at once get places of their own, as does a console beside a
    // batch's window; Wayland places windows itself.
    if ((slot.Count > 1 || !slot.Area.isEmpty()) && !OnWayland())
        console->move(frame.topLeft());
    return console;
}
#endif

#ifndef Q_OS_WIN
// Hidden at the next turn of the event loop, unless a run has taken it by
// then: a slot's next run, started from the end of the last one, goes on in
// the console as it stands, without an unmap and a map through the window
// manager between them.
void HideConsoleSoon(TConsoleWindow* console)
{
    const QVariant run = console->property(ConsoleRunProperty);
    QTimer::singleShot(0, console, [console, run] {
        if (console->property(ConsoleRunProperty) == run)
            console->hide();
    });
}
#endif

#ifndef Q_OS_WIN
// The output's checks, tag, flush and rename: file work only, done off the
// event loop's thread so that the next runs start meanwhile. The
// application's own: gone with it, while its threads may still be joined
// (at the process's exit Windows has ended them already).
QThreadPool& CompletionPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = new QThreadPool(QCoreApplication::instance());
    return *pool;
}
#endif

#ifdef Q_OS_WIN
// Starts the process (on Windows the start is over when start() returns),
// and one that could not start once more. A start fails now and then for a
// passing cause: Wine under load, and on Windows a virus scanner that holds
// a program file just copied, or a system short of resources for a moment.
// A program that cannot start at all fails the second time too, at once,
// and its run reports that.
void StartOnceMore(QProcess& process)
{
    process.start();
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        process.start();
}

// Whether a file is there, and its size and time: what tells that a run
// left it alone.
QString OutputState(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? QString::number(info.size()) + u' ' +
                               QString::number(info.lastModified().toMSecsSinceEpoch())
                         : QString();
}
#endif

#ifdef Q_OS_WIN
using TRunProcess = QProcess;
#else
// A run's process under the names the run's code knows from QProcess,
// started by a spawner of our own: posix_spawn, a pipe for the merged
// output, a pidfd for the exit. QProcess waits in its start for the child's
// exec and reads the output through more of the event loop's turns.
class TRunProcess : public TChildProcess
{
public:
    // The launcher's thread hears of its end first.
    TRunProcess() { SetExitToldElsewhere(true); }
    void setProgram(const QString& program) { m_request.Program = program.toStdString(); }
    void setArguments(const QStringList& arguments)
    {
        m_request.Argv = {m_request.Program};
        for (const QString& a : arguments)
            m_request.Argv.push_back(a.toStdString());
    }
    void setEnvironmentEntry(const QString& entry)
    {
        m_request.Environment.push_back(entry.toStdString());
    }
    // This one's standard output goes to the other's standard input; both
    // start in this order.
    void setStandardOutputProcess(TRunProcess* destination) { m_destination = destination; }
    void start()
    {
        if (m_request.Argv.empty())
            m_request.Argv = {m_request.Program};
        int pipe[2] = {-1, -1};
        if (m_destination && MakeChildPipe(pipe) == 0) {
            m_request.StdoutFd = pipe[1];
            m_destination->m_request.InputFd = m_destination->m_input = pipe[0];
        }
        Start(m_request);
        for (int* fd : {&pipe[1], &m_input})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
    QProcess::ProcessState state() const
    {
        return Running() ? QProcess::Running : QProcess::NotRunning;
    }
    QProcess::ProcessError error() const
    {
        return FailedToStart() ? QProcess::FailedToStart : QProcess::UnknownError;
    }
    QProcess::ExitStatus exitStatus() const
    {
        return Crashed() ? QProcess::CrashExit : QProcess::NormalExit;
    }
    int exitCode() const { return ExitCode(); }
    void terminate() { Terminate(); }
    void kill() { Kill(); }
    bool waitForFinished(int ms) { return WaitForFinished(ms); }
    qsizetype bytesAvailable() const { return BytesAvailable(); }
    QByteArray readAllStandardOutput() { return ReadOutput(); }
    // A decoder's standard error, its standard output being the pipe.
    QByteArray readAllStandardError() { return ReadOutput(); }
    // What start() would start, for the launcher.
    const TSpawnRequest& Request() const { return m_request; }

private:
    TSpawnRequest m_request;
    TRunProcess* m_destination = nullptr;
    int m_input = -1; // the pipe's reading end, until this one has started
};
#endif

// What the failure report says about a run that did not make its file.
std::optional<TRunFailure> FailureOf(const TJob& job, const TRunProcess& process, bool closedByUser,
                                     bool stopped, bool cancelled, const QString& lastLine)
{
    QString line;
    if (process.error() == QProcess::FailedToStart)
        line = QStringLiteral("Der Encoder konnte nicht gestartet werden.");
    else if (cancelled)
        line = CancelledRunText();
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

// A run that made its file: the ID3v2 tag written into it, then the file
// under its final name. Empty on success, else what went wrong.
QString CompleteOutput(const TJob& job, const QString& temporary)
{
    // An encoder that ended well but made no file leaves none (the real one
    // always makes its file or fails).
    if (!QFileInfo::exists(temporary))
        return QString();
    if (OutputCutOff(temporary))
        return QStringLiteral("Abgebrochen: Der Encoder hat die Datei nicht zu Ende geschrieben.");
    if (job.AddTag) {
        const TTagContent tag = TagContentOf(job);
        if (NeedsId3v2(tag))
            if (const QString reason = WriteId3v2Tag(temporary, tag); !reason.isEmpty())
                return reason;
    }
    if (const QString reason = CommitOutput(temporary, job.OutFile); !reason.isEmpty())
        return QStringLiteral("Die Ausgabedatei konnte nicht angelegt werden: ") + reason;
    return QString();
}

// What the end of a run leaves to do with its files.
struct TRunVerdict
{
    std::optional<TRunFailure> Failure; // known from the processes alone
    bool Known = false;                 // its cause is said already
    bool CheckLength = false;           // the MP3 is compared with the source's length
    bool SeekCause = false;             // a failure's cause is looked for in the files
};

// The verdict completed from the files: the output checked, tagged and put
// under its final name, or removed. Touches nothing but the job's files.
std::optional<TRunFailure> ConcludeRun(const TJob& job, const QString& temporary, TRunVerdict v)
{
    if (v.CheckLength) {
        TJob made = job; // the MP3 is still under its temporary name
        made.OutFile = temporary;
        if (const QString fault = LengthFaultAfterRun(made); !fault.isEmpty()) {
            v.Failure = TRunFailure{job.InFile, fault, false};
            v.Known = true;
        }
    }
    if (v.Failure && !v.Known && v.SeekCause)
        v.Failure->Cause = CauseOfFailedRun(job);
    if (!v.Failure)
        if (const QString reason = CompleteOutput(job, temporary); !reason.isEmpty())
            v.Failure = TRunFailure{job.InFile, reason, false, CauseOfFailedRun(job)};
    // Where Ferlo found nothing itself: the encoder's own words, in German.
    if (v.Failure && v.Failure->Cause.isEmpty())
        v.Failure->Cause = CauseInEncoderLine(v.Failure->LastLine);
    if (v.Failure)
        v.Failure->PartialRemoved = DiscardOutput(temporary);
    return v.Failure;
}

// One run of the encoder that goes on while the event loop turns. It
// deletes itself once it has reported its end.
class TEncoderRun : public QObject
{
public:
    // decoded: through the decoder, whatever the format (a file the
    // encoder refused to open).
    TEncoderRun(const TJob& job, TRunSlot slot, TRunEnded ended, TRunFreed freed,
                bool decoded = false);
    ~TEncoderRun() override;
    void Start();
#ifndef Q_OS_WIN
    // Made ready: Start() starts no process, the launcher or Launch() does.
    void SetReady()
    {
        m_ready = true;
    }
    TLaunchPlan Plan() const;
    // What tells the run of its processes' exits, from the launcher.
    TRunLauncher::TExited ExitTeller();
    // Its console shows its run still: the slot is not free for the next.
    bool HoldsSlot(int slot) const
    {
        return !m_finished && m_slot.Index == slot && m_console;
    }
    // Started here, in this slot.
    void Launch(int slot);
    // Started by the launcher, in this slot.
    void Adopt(int slot, const TLaunchResult& started);
#endif
    // The program is ending.
    void Stop();
    // The whole batch is cancelled: ended as a closed console ends its run.
    void Cancel();

private:
    // Asked to end, then killed when it does not.
    void EndRun();
    // Once the encoder and, for a decoded run, the decoder are over.
    void ProcessOver();
    void Finish();
    // The output's end, from the completion pool.
    void Concluded(const std::optional<TRunFailure>& failure);
    // Why the decoder failed the run, or nothing.
    std::optional<TRunFailure> DecoderFailure() const;
    void TakeDecoderOutput();

    const TJob m_job;
    // ferlo-decode SOURCE | lame ... - OUT: the decoder's PCM goes through a
    // pipe, its progress line and its cause of failure into the console.
    const bool m_piped;
    TRunProcess m_decoderProcess;
    QStringDecoder m_decoderText{QStringDecoder::Utf8};
    QString m_decoderPending; // the decoder's line not yet ended
    QString m_decoderLine;    // its last whole line
    bool m_encoderOver = false;
    bool m_decoderOver = false;
    TRunSlot m_slot;
    TRunEnded m_ended;
    TRunFreed m_freed;
    TRunProcess m_process;
    QTimer m_killTimer;
    QString m_temporary; // what the encoder writes, until it has the final name
    bool m_stopped = false;
    bool m_closedByUser = false;
    bool m_cancelled = false;
    bool m_finished = false;
#ifdef Q_OS_WIN
    void CheckConsole();
    std::wstring m_commandLine; // CreateProcessW may write to it
    std::wstring m_title;
    STARTUPINFOW m_startup = {};
    HANDLE m_encoder = nullptr;
    HANDLE m_host = nullptr;
    // The encoder's job, which its console host joins as it is started: a
    // host that came and went before it was seen still counts there.
    HANDLE m_jobObject = nullptr;
    PROCESS_INFORMATION* m_created = nullptr; // made suspended, until it is in its job
    // A decoded run's pipe (see StartPiped).
    void StartPiped();
    HANDLE m_pipeRead = nullptr;
    HANDLE m_pipeWrite = nullptr;
    // The output as it was before the run (see Finish).
    QString m_outputBefore;
    int m_goneChecks = 0;
    QTimer m_consoleCheck;
    // Wine takes no place from the start-up record: a console of runs at
    // once is moved there once it is up, and kept there for its first three
    // seconds, since a loaded Wine may still move it after one.
    static constexpr int PlaceChecks = 60;
    int m_placeChecks = PlaceChecks;
#else
    void TakeConsole();
    void WatchEnd();
    void SetWatched(bool watched);
    // The launcher's word of a process's exit, by its place in m_watched.
    void ProcessExited(size_t index);
    std::vector<TRunProcess*> m_watched;
    QPointer<TConsoleWindow> m_console;
    QStringDecoder m_decoder{QStringDecoder::System};
    QString m_consoleTitle;
    bool m_ready = false;
    // The run started before the application object, until Launch() takes
    // it over.
    std::optional<TEarlyRun> m_early;
#endif
};

// The runs going on, for StopEncoderRuns().
std::vector<TEncoderRun*> LiveRuns;

#ifndef Q_OS_WIN
// Made at the first run, ended with the encoder core.
std::unique_ptr<TRunLauncher> TheLauncher;

TRunLauncher& Launcher()
{
    if (!TheLauncher)
        TheLauncher = std::make_unique<TRunLauncher>();
    return *TheLauncher;
}

// The run made ready for the next slot that comes free, until it is placed.
struct TReadyRun
{
    uint64_t Id = 0;
    QPointer<TEncoderRun> Run;
    TRunPlaced Placed;
};
std::vector<TReadyRun> ReadyRuns;
uint64_t LastReadyId = 0;
#endif
// The output folders cleared of what a killed Ferlo left there, since runs
// last began from none going on: once for a batch, not for every run.
QSet<QString> FoldersCleared;

TEncoderRun::TEncoderRun(const TJob& job, TRunSlot slot, TRunEnded ended, TRunFreed freed,
                         bool decoded)
    : m_job(job), m_piped(decoded || RunsDecoded(job.Format)), m_slot(slot),
      m_ended(std::move(ended)), m_freed(std::move(freed))
{
    LiveRuns.push_back(this);
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        m_process.kill();
        m_decoderProcess.kill();
    });
    for (TRunProcess* p : {&m_process, &m_decoderProcess}) {
        const bool encoder = p == &m_process;
        connect(p, &TRunProcess::finished, this, [this, encoder] {
#ifndef Q_OS_WIN
            // Ours reports a start that failed as an end, from the event loop.
            if (encoder && m_process.FailedToStart())
                m_decoderProcess.kill();
#endif
            (encoder ? m_encoderOver : m_decoderOver) = true;
            ProcessOver();
        });
#ifdef Q_OS_WIN
        // Queued: a start that fails reports it from the event loop, never
        // from inside the start.
        connect(
            p, &QProcess::errorOccurred, this,
            [this, encoder](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                // A start tried again (StartOnceMore) may have its process
                // running now, or over and heard of.
                const QProcess& process = encoder ? m_process : m_decoderProcess;
                if (m_finished || process.state() != QProcess::NotRunning ||
                    process.error() != QProcess::FailedToStart)
                    return;
                (encoder ? m_encoderOver : m_decoderOver) = true;
                // Without the encoder the decoder writes to no one.
                if (encoder && m_decoderProcess.state() != QProcess::NotRunning)
                    m_decoderProcess.kill();
                ProcessOver();
            },
            Qt::QueuedConnection);
#endif
    }
    m_decoderOver = !m_piped;
}

void TEncoderRun::ProcessOver()
{
    if (m_encoderOver && m_decoderOver)
        Finish();
}

void TEncoderRun::TakeDecoderOutput()
{
    const QString text = m_decoderText.decode(m_decoderProcess.readAllStandardError());
    if (text.isEmpty())
        return;
#ifndef Q_OS_WIN
    if (m_console)
        m_console->AppendOutput(text);
#endif
    m_decoderPending += text;
    const qsizetype end = m_decoderPending.lastIndexOf(u'\n');
    if (end < 0)
        return;
    const QStringList lines = m_decoderPending.left(end).split(u'\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // A progress line ends in the last of its rewrites.
        const QString line = it->mid(it->lastIndexOf(u'\r') + 1).trimmed();
        if (!line.isEmpty()) {
            m_decoderLine = line;
            break;
        }
    }
    m_decoderPending = m_decoderPending.mid(end + 1);
}

std::optional<TRunFailure> TEncoderRun::DecoderFailure() const
{
    if (!m_piped)
        return std::nullopt;
    QString line;
    if (m_decoderProcess.error() == QProcess::FailedToStart)
        line = QStringLiteral("Der Decoder konnte nicht gestartet werden.");
    else if (m_decoderProcess.exitStatus() == QProcess::CrashExit)
        line = QStringLiteral("Der Decoder wurde unerwartet beendet.");
    else if (m_decoderProcess.exitCode() == DecodeWriteFailed &&
             m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() != 0)
        return std::nullopt; // the encoder gave up first: its cause stands
    else if (m_decoderProcess.exitCode() != 0)
        line = !m_decoderLine.isEmpty()
                   ? m_decoderLine
                   : QStringLiteral("Der Decoder endete mit dem Fehlercode %1.")
                         .arg(m_decoderProcess.exitCode());
    else
        return std::nullopt;
    return TRunFailure{m_job.InFile, line, false};
}

TEncoderRun::~TEncoderRun()
{
#ifndef Q_OS_WIN
    if (m_early)
        EndEarlyRun(*m_early);
#endif
    // Gone before its end (the program ends): no half file stays behind.
    if (!m_finished) {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(CloseGraceMs);
        }
        DiscardOutput(m_temporary);
    }
    LiveRuns.erase(std::remove(LiveRuns.begin(), LiveRuns.end(), this), LiveRuns.end());
}

void TEncoderRun::EndRun()
{
    if ((m_process.state() == QProcess::NotRunning &&
         m_decoderProcess.state() == QProcess::NotRunning) ||
        m_killTimer.isActive())
        return;
    for (TRunProcess* p : {&m_process, &m_decoderProcess})
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    m_killTimer.start(CloseGraceMs);
}

void TEncoderRun::Stop()
{
    m_stopped = true;
    EndRun();
}

void TEncoderRun::Cancel()
{
    // The path of a closed console, so that whatever its end does applies.
    m_cancelled = true;
    m_closedByUser = true;
    EndRun();
}

void TEncoderRun::Start()
{
#ifndef Q_OS_WIN
    // The batch's first run, started before the application object: taken
    // over where it is the very run this one would start, else ended and
    // its output removed.
    // A run made ready while the slots are busy comes after the first.
    std::optional<TEarlyRun>& early = m_early;
    if (!m_ready)
        early = TakeEarlyRun();
    if (early && (m_piped || !EarlyRunMatches(*early, m_job.OutFile, EncoderPath,
                                              ArgumentList(RunArguments(CurrentSettings, m_job,
                                                                        early->Temporary, false)),
                                              RunEnvironment(ForceUtf8Locale)))) {
        EndEarlyRun(*early);
        early.reset();
    }
#endif
    // One list of arguments: its text is what is shown (and what Windows
    // gets), its items are the encoder's argv. No shell in between.
    // The encoder writes a file of the run's own beside the final name; what
    // a Ferlo killed earlier left there goes first.
    if (LiveRuns.size() == 1)
        FoldersCleared.clear();
    const QString folder = QFileInfo(m_job.OutFile).absolutePath();
    if (!FoldersCleared.contains(folder)) {
#ifndef Q_OS_WIN
        // That run's start cleared its folder.
        if (!early)
#endif
            RemoveLeftoverOutputs(folder);
        FoldersCleared.insert(folder);
    }
#ifndef Q_OS_WIN
    m_temporary = early ? early->Temporary : TemporaryOutputFor(m_job.OutFile);
#else
    m_temporary = TemporaryOutputFor(m_job.OutFile);
#endif
    const TCommandArgs args = RunArguments(CurrentSettings, m_job, m_temporary, m_piped);
    const QString argumentText = RenderArgumentText(args);
    CommandLine = EncoderPath + argumentText;
    if (m_piped) {
        CommandLine = DecoderPath + RenderArgumentText({TCommandArg{m_job.InFile, true}}) +
                      QLatin1String(" |") + QLatin1Char(' ') + CommandLine;
        m_decoderProcess.setProgram(DecoderPath);
        m_decoderProcess.setArguments({m_job.InFile});
#ifdef Q_OS_WIN
        m_decoderProcess.setStandardInputFile(QProcess::nullDevice());
        connect(&m_decoderProcess, &QProcess::readyReadStandardError, this,
                &TEncoderRun::TakeDecoderOutput);
#else
        m_decoderProcess.setStandardOutputProcess(&m_process);
        connect(&m_decoderProcess, &TRunProcess::outputReady, this,
                &TEncoderRun::TakeDecoderOutput);
#endif
    }
    ConsoleTitle = CutText(QLatin1String("Ferlo - Codiere ") + FileNameOf(m_job.InFile) +
                               QLatin1String(" ..."),
                           ConsoleTitleCapacity);
    m_process.setProgram(EncoderPath);

#ifdef Q_OS_WIN
    // The encoder gets a console of its own and writes into it; runs at
    // once get places of their own for it.
    m_outputBefore = OutputState(m_job.OutFile);
    m_process.setNativeArguments(argumentText);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_commandLine = (EncoderPath + argumentText).toStdWString();
    m_title = ConsoleTitle.toStdWString();
    m_startup = StartupInfo;
    if (m_slot.Count > 1 || !m_slot.Area.isEmpty()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const qreal ratio = screen->devicePixelRatio();
            const QRect g = m_slot.Area.isEmpty() ? screen->availableGeometry() : m_slot.Area;
            const QRect pixels(QPoint(qRound(g.left() * ratio), qRound(g.top() * ratio)),
                               g.size() * ratio);
            // A console of the system keeps its size.
            const QPoint at = ConsoleFrame(m_slot.Index, m_slot.Count, ConsoleFrameEstimate,
                                           ConsoleFrameEstimate.height(), pixels,
                                           ::GetSystemMetrics(SM_CYCAPTION) + 8)
                                  .topLeft();
            m_startup.dwFlags |= STARTF_USEPOSITION;
            m_startup.dwX = DWORD(at.x());
            m_startup.dwY = DWORD(at.y());
            m_placeChecks = 0;
        }
    }
    m_process.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* a) {
        a->arguments = m_commandLine.data();
        a->inheritHandles = false;
        a->flags = (a->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
        if (WatchConsoleHost) {
            a->flags |= CREATE_SUSPENDED;
            m_created = a->processInformation;
        }
        *a->startupInfo = m_startup;
        a->startupInfo->lpTitle = m_title.data();
        if (m_pipeRead) {
            // The PCM on standard input; null output handles are the new
            // console's own (Windows 8 and later, and Wine).
            ::SetHandleInformation(m_pipeRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            a->inheritHandles = true;
            a->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
            a->startupInfo->hStdInput = m_pipeRead;
            a->startupInfo->hStdOutput = a->startupInfo->hStdError = nullptr;
        }
    });
    DressConsoleOnStart(&m_process, m_startup);
    connect(&m_consoleCheck, &QTimer::timeout, this, &TEncoderRun::CheckConsole);
    connect(&m_process, &QProcess::started, this, [this] {
        if (!WatchConsoleHost)
            return;
        // In its job before it runs, so before its console host is started.
        if (m_created) {
            m_jobObject = ::CreateJobObjectW(nullptr, nullptr);
            if (m_jobObject && !::AssignProcessToJobObject(m_jobObject, m_created->hProcess)) {
                ::CloseHandle(m_jobObject);
                m_jobObject = nullptr;
            }
            ::ResumeThread(m_created->hThread);
            m_created = nullptr;
        }
        m_encoder =
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                          FALSE, DWORD(m_process.processId()));
        if (m_encoder)
            m_consoleCheck.start(ConsoleCheckMs);
    });
#else
    // Standard input: the decoder's pipe, else /dev/null; the output,
    // standard error with it, comes to the console.
    m_process.setArguments(ArgumentList(args));
    if (ForceUtf8Locale)
        m_process.setEnvironmentEntry(QStringLiteral("LC_ALL=C.UTF-8"));
    m_consoleTitle = ConsoleTitle;
    if (!m_ready)
        Launch(m_slot.Index);
#endif
#ifdef Q_OS_WIN
    // Should the application quit mid-run, ~QProcess ends and reaps the encoder.
    if (m_piped) {
        StartPiped();
        return;
    }
    StartOnceMore(m_process);
#endif
}

#ifndef Q_OS_WIN
void TEncoderRun::TakeConsole()
{
    m_console = ConsoleFor(m_slot, m_consoleTitle);
    connect(&m_process, &TRunProcess::outputReady, this, [this] {
        const QByteArray bytes = m_process.readAllStandardOutput();
        if (m_console)
            m_console->AppendOutput(QString(m_decoder.decode(bytes)));
    });
    connect(m_console, &TConsoleWindow::closedByUser, this, [this] {
        m_closedByUser = true;
        EndRun();
    });
}

void TEncoderRun::Launch(int slot)
{
    m_ready = false;
    m_slot.Index = slot;
    TakeConsole();
    // Should the application quit mid-run, the run's end kills and reaps it.
    if (m_piped)
        m_decoderProcess.start();
    // The batch's first run, started before the application object.
    if (m_early) {
        m_process.Adopt(m_early->Child);
        m_early.reset();
    } else {
        m_process.start();
    }
    if (m_process.Running())
        m_console->show();
    WatchEnd();
}

void TEncoderRun::WatchEnd()
{
    std::vector<int> fds;
    for (TRunProcess* p : {&m_process, &m_decoderProcess})
        if (p->PidFd() >= 0) {
            fds.push_back(p->PidFd());
            m_watched.push_back(p);
        }
    if (!fds.empty())
        SetWatched(Launcher().Watch(m_slot.Index, fds, ExitTeller()));
}

void TEncoderRun::SetWatched(bool watched)
{
    if (!watched)
        for (TRunProcess* p : m_watched)
            p->WatchExitHere();
}

TRunLauncher::TExited TEncoderRun::ExitTeller()
{
    return [run = QPointer<TEncoderRun>(this)](size_t index) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The pointer is read on the event loop's thread only.
        QMetaObject::invokeMethod(
            app,
            [run, index] {
                if (run)
                    run->ProcessExited(index);
            },
            Qt::QueuedConnection);
    };
}

void TEncoderRun::ProcessExited(size_t index)
{
    if (index < m_watched.size())
        m_watched[index]->ExitSeen();
}

TLaunchPlan TEncoderRun::Plan() const
{
    TLaunchPlan plan;
    plan.Decoded = m_piped;
    plan.Decoder = m_decoderProcess.Request();
    plan.Encoder = m_process.Request();
    return plan;
}

void TEncoderRun::Adopt(int slot, const TLaunchResult& started)
{
    m_ready = false;
    m_slot.Index = slot;
    TakeConsole();
    if (m_piped)
        m_decoderProcess.Adopt(started.Decoder, started.DecoderError);
    m_process.Adopt(started.Encoder, started.EncoderError);
    // In the order the launcher watches them.
    for (TRunProcess* p : {&m_process, &m_decoderProcess})
        if (p->PidFd() >= 0)
            m_watched.push_back(p);
    SetWatched(started.Watched);
    // An exit told before it was taken over (its start was held back for
    // the slot's last run) is looked for once more.
    QTimer::singleShot(0, this, [this] {
        for (TRunProcess* p : m_watched)
            p->ExitSeen();
    });
    if (m_process.Running())
        m_console->show();
    // Stopped or cancelled while it was on its way.
    if (m_stopped || m_closedByUser)
        EndRun();
}
#endif

#ifdef Q_OS_WIN
// The decoder's PCM goes to the encoder through a pipe of the run's own,
// each end inheritable only while its own process is made: neither process,
// nor one of another run, holds the other end, so the encoder sees the end
// of the PCM when the decoder ends, and the decoder a closed pipe when the
// encoder does. The encoder comes first, in its console; the decoder joins
// that console for its progress line, its standard error goes to Ferlo.
void TEncoderRun::StartPiped()
{
    if (!::CreatePipe(&m_pipeRead, &m_pipeWrite, nullptr, 0)) {
        m_pipeRead = m_pipeWrite = nullptr;
        m_decoderOver = true; // the encoder fails for want of input
    }
    StartOnceMore(m_process);
    if (m_pipeRead)
        ::CloseHandle(m_pipeRead);
    m_pipeRead = nullptr;
    if (!m_pipeWrite)
        return;
    if (m_process.state() == QProcess::NotRunning) {
        ::CloseHandle(m_pipeWrite);
        m_pipeWrite = nullptr;
        m_decoderOver = true;
        return;
    }
    m_decoderProcess.setArguments({QStringLiteral("--console-of"),
                                   QString::number(m_process.processId()),
                                   QDir::toNativeSeparators(m_job.InFile)});
    m_decoderProcess.setStandardOutputFile(QProcess::nullDevice());
    m_decoderProcess.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* a) {
        ::SetHandleInformation(m_pipeWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        a->startupInfo->hStdOutput = m_pipeWrite;
    });
    StartOnceMore(m_decoderProcess);
    ::CloseHandle(m_pipeWrite);
    m_pipeWrite = nullptr;
}
#endif

#ifdef Q_OS_WIN
void TEncoderRun::CheckConsole()
{
    // The encoder's own handle says whether it runs at this moment;
    // QProcess hears of its end only later, from the event loop.
    if (::WaitForSingleObject(m_encoder, 0) != WAIT_TIMEOUT)
        return;
    if (!m_host)
        m_host = OpenConsoleHostOf(m_encoder);
    bool hostGone = false;
    if (m_host) {
        // Kept there a while: Wine may still move a console that has just
        // come up.
        if (m_placeChecks < PlaceChecks)
            if (HWND w = ConsoleWindowOfHost(m_host)) {
                RECT frame;
                if (::GetWindowRect(w, &frame) &&
                    (frame.left != LONG(m_startup.dwX) || frame.top != LONG(m_startup.dwY)))
                    ::SetWindowPos(w, nullptr, int(m_startup.dwX), int(m_startup.dwY), 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                ++m_placeChecks;
            }
        hostGone = ::WaitForSingleObject(m_host, 0) == WAIT_OBJECT_0;
    } else if (m_jobObject) {
        // A console closed before its host was found: the host has been in
        // the job and left it, while the encoder, its only other member,
        // runs on.
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION job = {};
        hostGone = ::QueryInformationJobObject(m_jobObject, JobObjectBasicAccountingInformation,
                                               &job, sizeof(job), nullptr) &&
                   job.TotalProcesses > job.ActiveProcesses;
    }
    if (hostGone && ++m_goneChecks >= ConsoleGoneChecks) {
        // Fails on an encoder that has ended meanwhile: its own exit status
        // stands.
        ::TerminateProcess(m_encoder, ClosedConsoleExit);
        m_consoleCheck.stop();
    }
}
#endif

void TEncoderRun::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_killTimer.stop();
#ifdef Q_OS_WIN
    m_consoleCheck.stop();
    for (HANDLE h : {m_encoder, m_host, m_jobObject})
        if (h)
            ::CloseHandle(h);
    m_encoder = m_host = m_jobObject = nullptr;
    m_closedByUser = m_cancelled || (m_process.exitStatus() == QProcess::CrashExit &&
                                     DWORD(m_process.exitCode()) == ClosedConsoleExit);
    if (m_piped)
        TakeDecoderOutput();
    const QString lastLine;
    // LAME.exe's lines stay in its console, out of Ferlo's reach. A file it
    // cannot open ends it with -1 (as one it cannot write does; a wrong
    // option with 1), before it has opened its output: a WAVE or MPEG run
    // that ended so and left the output as it was is taken for one whose
    // input it could not open.
    const bool inputRefused = !m_piped && EncoderReadsFormat(m_job.Format) &&
                              m_job.Format != FormatRaw && m_process.exitCode() == -1 &&
                              OutputState(m_job.OutFile) == m_outputBefore;
#else
    QString lastLine;
    if (m_console) {
        // The slot's console goes on to the slot's next run.
        disconnect(m_console, nullptr, this, nullptr);
        if (m_piped)
            TakeDecoderOutput();
        if (m_process.bytesAvailable() > 0)
            m_console->AppendOutput(QString(m_decoder.decode(m_process.readAllStandardOutput())));
        lastLine = m_console->Text().LastLine();
        HideConsoleSoon(m_console);
        m_console = nullptr;
    }
    const bool inputRefused = EncoderRefusedInput(m_job.Format, m_process.exitCode(), lastLine);
#endif
    const bool cutOff = m_closedByUser || m_stopped || m_cancelled;
    // A WAVE or MPEG file the encoder cannot open (more than two channels,
    // tags it trips over) gets one more try, decoded.
    if (!m_piped && !cutOff && m_process.error() != QProcess::FailedToStart && BuildHasDecoder &&
        m_process.exitStatus() == QProcess::NormalExit && inputRefused && !RunsStopped &&
        CauseOfFailedRun(m_job).isEmpty()) {
        DiscardOutput(m_temporary);
        (new TEncoderRun(m_job, m_slot, std::move(m_ended), std::move(m_freed), true))->Start();
        LiveRuns.erase(std::remove(LiveRuns.begin(), LiveRuns.end(), this), LiveRuns.end());
        deleteLater();
        return;
    }
    TRunVerdict verdict;
    verdict.Failure = FailureOf(m_job, m_process, m_closedByUser, m_stopped, m_cancelled, lastLine);
    // A broken source: the decoder says so, or the encoder's MP3 falls short
    // of what the source declares. What the encoder made of it goes.
    if (!cutOff) {
        if (std::optional<TRunFailure> decoder = DecoderFailure()) {
            verdict.Failure = decoder;
            verdict.Known = m_decoderProcess.exitStatus() == QProcess::NormalExit &&
                            (m_decoderProcess.exitCode() == DecodeBroken ||
                             m_decoderProcess.exitCode() == DecodeEmpty);
        } else {
            verdict.CheckLength = !verdict.Failure && !m_piped;
        }
    }
    verdict.SeekCause = !cutOff && m_process.error() != QProcess::FailedToStart &&
                        m_process.exitStatus() == QProcess::NormalExit;
    // The slot's next run may start now; this one ends once its files are done.
    if (const TRunFreed freed = std::move(m_freed))
        freed();
#ifdef Q_OS_WIN
    // Here the files are done where the run ends: test programs that had
    // let a pool finish them hung at their exit under Wine.
    Concluded(ConcludeRun(m_job, m_temporary, verdict));
}
#else
    QPointer<TEncoderRun> self(this);
    CompletionPool().start([self, job = m_job, temporary = m_temporary, verdict] {
        std::optional<TRunFailure> failure = ConcludeRun(job, temporary, verdict);
        // Gone meanwhile only where DoneEncoderCore() waits for this pool
        // first: the pointer is read on the event loop's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, failure] {
                if (self)
                    self->Concluded(failure);
            },
            Qt::QueuedConnection);
    });
}
#endif

void TEncoderRun::Concluded(const std::optional<TRunFailure>& failure)
{
    LiveRuns.erase(std::remove(LiveRuns.begin(), LiveRuns.end(), this), LiveRuns.end());
    deleteLater();
    const TRunEnded ended = std::move(m_ended);
    if (ended)
        ended(failure);
}

#ifndef Q_OS_WIN
// The launcher started a run made ready; from the event loop.
void Launched(uint64_t id, int slot, const TLaunchResult& started)
{
    // The slot's last run has ended, but its end is not heard yet: its
    // console takes the last of its output first.
    if (std::any_of(LiveRuns.begin(), LiveRuns.end(),
                    [slot](const TEncoderRun* r) { return r->HoldsSlot(slot); })) {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [id, slot, started] { Launched(id, slot, started); });
        return;
    }
    const auto it = std::find_if(ReadyRuns.begin(), ReadyRuns.end(),
                                 [id](const TReadyRun& r) { return r.Id == id; });
    if (it == ReadyRuns.end() || !it->Run) {
        TLaunchResult gone = started;
        EndStartedChild(gone.Encoder);
        EndStartedChild(gone.Decoder);
        if (it != ReadyRuns.end())
            ReadyRuns.erase(it);
        return;
    }
    const TReadyRun ready = *it;
    ReadyRuns.erase(it);
    ready.Run->Adopt(slot, started);
    if (ready.Placed)
        ready.Placed(slot);
}

// Taken back from the launcher unless it started the run: nullptr, and
// where it did, else the run.
TEncoderRun* TakeBackReady(uint64_t id, int* slot)
{
    *slot = -1;
    const auto it = std::find_if(ReadyRuns.begin(), ReadyRuns.end(),
                                 [id](const TReadyRun& r) { return r.Id == id; });
    if (it == ReadyRuns.end())
        return nullptr;
    if (!Launcher().Withdraw(id, slot))
        return nullptr; // on its way: Launched() comes
    TEncoderRun* run = it->Run;
    ReadyRuns.erase(it);
    return run;
}

// Every run made ready is taken back, those started excepted.
void DropReadyRuns()
{
    const std::vector<TReadyRun> ready = ReadyRuns;
    for (const TReadyRun& r : ready) {
        int slot;
        delete TakeBackReady(r.Id, &slot);
    }
}
#endif

} // namespace

TCommandArgs RunArguments(const TEncoderSettings& settings, const TJob& job,
                          const QString& temporary, bool piped)
{
    TJob run = job;
    run.OutFile = temporary;
    // A decoded run's encoder reads standard input, as WAVE.
    if (piped) {
        run.InFile = QStringLiteral("-");
        run.Format = FormatWave;
    }
    return BuildCommandArgs(settings, run);
}

TEncoderChoice ChooseEncoder(const QString& currentDir)
{
    TEncoderChoice c;
    c.Candidate =
        QDir::toNativeSeparators(currentDir) + QDir::separator() + QLatin1String(EncoderName);
    c.Path = c.Candidate;
    QFileInfo info(c.Path);
#ifndef Q_OS_WIN
    // No encoder file of its own here, or one that may not be the user's:
    // the system-wide one will do. A directory of that name is no encoder.
    c.Distrust = info.isFile() ? EncoderDistrust(c.Candidate) : QString();
    if (!info.isFile() || !c.Distrust.isEmpty()) {
        const QString onPath = QStandardPaths::findExecutable(QLatin1String(EncoderName));
        c.Report = !c.Distrust.isEmpty();
        if (!onPath.isEmpty() || !c.Distrust.isEmpty()) {
            c.Path = onPath;
            info.setFile(onPath);
        }
    } else {
        c.Report = true;
    }
#endif
    c.Found = info.isFile();
    return c;
}

#ifndef Q_OS_WIN
bool EncoderNeedsUtf8Locale()
{
    return !LocaleIsUtf8();
}
#endif

bool RunsDecoded(int format)
{
    return BuildHasDecoder ? !EncoderReadsFormat(format) : format >= FormatMP4;
}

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
    const TEncoderChoice choice = ChooseEncoder(QDir::currentPath());
    if (choice.Report)
        ReportEncoderChoice(choice.Candidate, choice.Distrust, choice.Path);
    EncoderPath = choice.Path;
    EncoderFound = choice.Found;
    // Beside the program (the build tree, Windows), else where the package
    // keeps its helper programs.
    const QString programDir = QCoreApplication::applicationDirPath();
    DecoderPath =
        QDir::toNativeSeparators(programDir + QLatin1Char('/') + QLatin1String(DecoderName));
    if (!QFileInfo(DecoderPath).isFile())
        DecoderPath = QDir::toNativeSeparators(QDir::cleanPath(
            programDir + QLatin1String("/../libexec/ferlo/") + QLatin1String(DecoderName)));
#ifndef Q_OS_WIN
    ForceUtf8Locale = EncoderNeedsUtf8Locale();
#endif
    CommandLine.clear();
    ConsoleTitle.clear();
    RunsStopped = false;
}

void DoneEncoderCore()
{
#ifndef Q_OS_WIN
    // Nothing more starts by itself; what just started is taken over below.
    DropReadyRuns();
    // Outputs being completed are completed, and their runs told.
    CompletionPool().waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
#endif
    // Runs still going when the program ends are ended, their files removed.
    const std::vector<TEncoderRun*> runs = LiveRuns;
    for (TEncoderRun* run : runs)
        delete run;
#ifndef Q_OS_WIN
    for (const QPointer<TConsoleWindow>& console : Consoles)
        delete console;
    Consoles.clear();
    TheLauncher.reset();
#endif
    EncoderPath.clear();
    CommandLine.clear();
    ConsoleTitle.clear();
    EncoderFound = false;
}

void StopEncoderRuns()
{
    RunsStopped = true;
#ifndef Q_OS_WIN
    DropReadyRuns();
#endif
    // A copy: a run that ends at once leaves the list.
    const std::vector<TEncoderRun*> runs = LiveRuns;
    for (TEncoderRun* run : runs)
        run->Stop();
}

bool EncoderRunsStopped()
{
    return RunsStopped;
}

void CancelEncoderRuns()
{
    const std::vector<TEncoderRun*> runs = LiveRuns;
    for (TEncoderRun* run : runs)
        run->Cancel();
}

QString CancelledRunText()
{
    return QStringLiteral("Abgebrochen: Alle Läufe wurden abgebrochen.");
}

QString NotStartedRunText()
{
    return QStringLiteral("Nicht begonnen: Alle Läufe wurden abgebrochen.");
}

QSize ConsoleFrameSize(int* leastHeight)
{
#ifdef Q_OS_WIN
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    const QSize frame = (QSizeF(ConsoleFrameEstimate) / ratio).toSize();
    if (leastHeight)
        *leastHeight = frame.height(); // the system's console keeps its size
    return frame;
#else
    static QSize full;
    static int least = 0;
    if (full.isEmpty()) {
        const TConsoleWindow probe{QString()};
        full = probe.FullSize() + ConsoleDecoration;
        least = ConsoleDecoration.height() + TConsoleWindow::LeastRows * probe.CellSize().height();
    }
    if (leastHeight)
        *leastHeight = least;
    return full;
#endif
}

bool StartEncodeJob(const TJob& job, TRunSlot slot, TRunEnded ended, TRunFreed freed)
{
    if (!job.DoIt || RunsStopped)
        return false;
    // What is known to be no audio, or would overwrite the input, is not run.
    if (const QString refusal = RefusalBeforeRun(job); !refusal.isEmpty()) {
        const TRunFailure failure{job.InFile, refusal, false};
        QTimer::singleShot(0, qApp, [ended = std::move(ended), failure] { ended(failure); });
        return true;
    }
    // A job made without its source's tags gets them for its command line
    // and its ID3v2 tag.
    TJob ready = job;
    TakeSourceTags(ready);
    (new TEncoderRun(ready, slot, std::move(ended), std::move(freed)))->Start();
    return true;
}

bool PreparesRuns()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

uint64_t PrepareEncodeJob(const TJob& job, TRunSlot where, TRunEnded ended, TRunFreed freed,
                          TRunPlaced placed)
{
#ifdef Q_OS_WIN
    Q_UNUSED(job);
    Q_UNUSED(where);
    Q_UNUSED(ended);
    Q_UNUSED(freed);
    Q_UNUSED(placed);
    return 0;
#else
    if (!job.DoIt || RunsStopped || !ReadyRuns.empty() || !RefusalBeforeRun(job).isEmpty())
        return 0;
    TJob ready = job;
    TakeSourceTags(ready);
    where.Index = -1;
    auto* run = new TEncoderRun(ready, where, std::move(ended), std::move(freed));
    run->SetReady();
    run->Start();
    const uint64_t id = ++LastReadyId;
    ReadyRuns.push_back(TReadyRun{id, run, std::move(placed)});
    const bool taken = Launcher().Prepare(
        id, run->Plan(),
        [](uint64_t id, int slot, TLaunchResult started) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) {
                EndStartedChild(started.Encoder);
                EndStartedChild(started.Decoder);
                return;
            }
            QMetaObject::invokeMethod(
                app, [id, slot, started] { Launched(id, slot, started); }, Qt::QueuedConnection);
        },
        run->ExitTeller());
    if (!taken) {
        ReadyRuns.pop_back();
        delete run;
        return 0;
    }
    return id;
#endif
}

int StartPreparedJob(uint64_t id, int slot)
{
#ifdef Q_OS_WIN
    Q_UNUSED(id);
    Q_UNUSED(slot);
    return -1;
#else
    int at = -1;
    TEncoderRun* run = TakeBackReady(id, &at);
    if (!run)
        return at;
    if (RunsStopped) {
        delete run;
        return -1;
    }
    run->Launch(slot);
    return slot;
#endif
}

int DropPreparedJob(uint64_t id)
{
#ifdef Q_OS_WIN
    Q_UNUSED(id);
    return -1;
#else
    int at = -1;
    delete TakeBackReady(id, &at);
    return at;
#endif
}

std::optional<TRunFailure> EncodeJob(const TJob& job)
{
    std::optional<TRunFailure> result;
    bool over = false;
    QEventLoop loop;
    const bool started = StartEncodeJob(job, TRunSlot(), [&](const std::optional<TRunFailure>& f) {
        result = f;
        over = true;
        loop.quit();
    });
    if (started && !over)
        loop.exec();
    return result;
}

std::vector<TRunFailure> EncodeAllJobs()
{
    // A copy each: the list may be rebuilt while the runs' event loop spins.
    TRunScheduler runs(RunSlotsOf(ParallelRuns));
    for (int32_t i = 0; i < JobCount && size_t(i) < Jobs.size() && !RunsStopped; ++i)
        runs.Add(Jobs[size_t(i)]);
    runs.WaitAll();
    return runs.Failures();
}
