#include "encoder/EarlyRun.h"

#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/RunOutput.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::optional<TEarlyRun> Kept;

// What a signal handler needs of the kept run, set before it is armed.
volatile pid_t NetPid = -1;
char NetTemporary[4096];
constexpr int NetSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};
struct sigaction NetBefore[std::size(NetSignals)];
bool NetArmed = false;

// Before the program's own watch (ui/SessionEnd.h) is set up these signals
// end it at once, as they did before a run was started this early: the run
// goes with it, and its output.
void OnSignalBeforeTakeOver(int signal)
{
    const int saved = errno;
    if (NetPid > 0) {
        kill(NetPid, SIGKILL);
        while (waitpid(NetPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        unlink(NetTemporary);
    }
    errno = saved;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Armed before the spawn, with these signals held back until the child's
// pid is known: a signal that comes while the spawn waits for the child's
// exec is then handled with the child in view, not by the default action,
// which would leave the child writing on alone.
bool ArmNet(const QString& temporary, sigset_t* before)
{
    const QByteArray name = QFile::encodeName(temporary);
    if (size_t(name.size()) >= sizeof NetTemporary)
        return false;
    std::memcpy(NetTemporary, name.constData(), size_t(name.size()) + 1);
    NetPid = -1;
    sigset_t held;
    sigemptyset(&held);
    for (int signal : NetSignals)
        sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, before);
    struct sigaction action = {};
    action.sa_handler = OnSignalBeforeTakeOver;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(NetSignals); ++i)
        sigaction(NetSignals[i], &action, &NetBefore[i]);
    NetArmed = true;
    return true;
}

// The handlers put back where they are still this net's; those the
// program's watch has set stay.
void DisarmNet()
{
    if (!NetArmed)
        return;
    for (size_t i = 0; i < std::size(NetSignals); ++i) {
        struct sigaction now = {};
        sigaction(NetSignals[i], nullptr, &now);
        if (now.sa_handler == OnSignalBeforeTakeOver)
            sigaction(NetSignals[i], &NetBefore[i], nullptr);
    }
    NetPid = -1;
    NetArmed = false;
}

std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The application object takes these out of the program's environment
// (startup notification on X11 and Wayland): no run after it gets them.
constexpr const char* TakenByApplication[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

} // namespace

std::vector<std::string> RunEnvironment(bool forceUtf8)
{
    if (forceUtf8)
        return {"LC_ALL=C.UTF-8"};
    return {};
}

QStringList ChildEnvironment(const std::vector<std::string>& over)
{
    QStringList all;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& o : over)
            replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced)
            all << QString::fromLocal8Bit(entry.c_str());
    }
    for (const std::string& o : over)
        all << QString::fromLocal8Bit(o.c_str());
    all.sort();
    return all;
}

bool StartEarlyRun(const TEncoderSettings& settings, const TJob& job, const QString& encoderPath)
{
    if (Kept)
        return false;
    TEarlyRun run;
    run.OutFile = job.OutFile;
    run.Folder = QFileInfo(job.OutFile).absolutePath();
    RemoveLeftoverOutputs(run.Folder);
    run.Temporary = TemporaryOutputFor(job.OutFile);
    run.Program = encoderPath;
    run.Arguments = ArgumentList(RunArguments(settings, job, run.Temporary, false));

    TSpawnRequest request;
    // Spelled as the runs' spawner spells them.
    request.Program = encoderPath.toStdString();
    request.Argv.push_back(request.Program);
    for (const QString& a : run.Arguments)
        request.Argv.push_back(a.toStdString());
    request.Environment = RunEnvironment(EncoderNeedsUtf8Locale());

    // Out of the environment for the child only: the application object
    // still reads them.
    std::vector<std::string> taken;
    for (const char* name : TakenByApplication)
        if (const char* value = std::getenv(name)) {
            taken.push_back(std::string(name) + '=' + value);
            unsetenv(name);
        }
    run.Environment = ChildEnvironment(request.Environment);
    sigset_t before;
    const bool armed = ArmNet(run.Temporary, &before);
    const int error = armed ? SpawnChild(request, &run.Child) : -1;
    if (error == 0)
        NetPid = run.Child.Pid;
    for (const std::string& entry : taken)
        setenv(NameOf(entry).c_str(), entry.substr(entry.find('=') + 1).c_str(), 1);
    if (error == 0)
        Kept = std::move(run);
    else
        DisarmNet();
    // A signal held back meanwhile is handled now.
    if (armed)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    return error == 0;
}

bool EarlyRunKept()
{
    return Kept.has_value();
}

QString EarlyRunOutput()
{
    return Kept ? Kept->Temporary : QString();
}

std::optional<TEarlyRun> TakeEarlyRun()
{
    if (!Kept)
        return std::nullopt;
    DisarmNet();
    std::optional<TEarlyRun> run = std::move(Kept);
    Kept.reset();
    return run;
}

bool EarlyRunMatches(const TEarlyRun& run, const QString& outFile, const QString& program,
                     const QStringList& arguments, const std::vector<std::string>& environment)
{
    return run.OutFile == outFile && run.Program == program && run.Arguments == arguments &&
           run.Environment == ChildEnvironment(environment);
}

void EndEarlyRun(TEarlyRun& run)
{
    EndStartedChild(run.Child);
    DiscardOutput(run.Temporary);
}

void DiscardEarlyRun()
{
    if (!Kept)
        return;
    DisarmNet();
    EndEarlyRun(*Kept);
    Kept.reset();
}
