#include "encoder/ChildProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

TChildProcess::TChildProcess(QObject* parent) : QObject(parent) {}

TChildProcess::~TChildProcess()
{
    if (m_state == Running_) {
        kill(m_child.Pid, SIGKILL);
        while (waitpid(m_child.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    CloseFds();
}

bool TChildProcess::Start(const TSpawnRequest& request)
{
    TStartedChild child;
    if (const int error = SpawnChild(request, &child)) {
        m_state = Failed_;
        m_startError = error;
        QTimer::singleShot(0, this, &TChildProcess::finished);
        return false;
    }
    Adopt(child);
    return true;
}

void TChildProcess::Adopt(TStartedChild child, int error)
{
    m_child = child;
    if (m_child.Pid <= 0 || m_child.PidFd < 0) {
        EndStartedChild(m_child);
        m_state = Failed_;
        m_startError = error ? error : m_startError ? m_startError : ENOENT;
        QTimer::singleShot(0, this, &TChildProcess::finished);
        return;
    }
    m_state = Running_;
    Watch();
}

void TChildProcess::Watch()
{
    if (!m_exitElsewhere)
        WatchExitHere();
    if (m_child.OutputFd >= 0) {
        m_outputNotifier = new QSocketNotifier(m_child.OutputFd, QSocketNotifier::Read, this);
        connect(m_outputNotifier, &QSocketNotifier::activated, this, [this] {
            const qsizetype before = m_output.size();
            ReadMore();
            if (m_output.size() > before)
                emit outputReady();
        });
    }
}

void TChildProcess::WatchExitHere()
{
    if (m_state != Running_ || m_exitNotifier)
        return;
    m_exitNotifier = new QSocketNotifier(m_child.PidFd, QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &TChildProcess::ExitSeen);
}

void TChildProcess::ExitSeen()
{
    if (m_state != Running_)
        return;
    int status = 0;
    if (waitpid(m_child.Pid, &status, WNOHANG) == m_child.Pid)
        Reap(status);
}

void TChildProcess::ReadMore()
{
    if (m_child.OutputFd < 0)
        return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(m_child.OutputFd, buffer, sizeof buffer);
        if (n > 0) {
            m_output.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) { // every writer gone
            delete m_outputNotifier;
            m_outputNotifier = nullptr;
            close(m_child.OutputFd);
            m_child.OutputFd = -1;
        }
        return;
    }
}

void TChildProcess::Reap(int status)
{
    m_status = status;
    m_state = Exited_;
    // What it wrote before its end is in the pipe by now.
    const qsizetype before = m_output.size();
    ReadMore();
    CloseFds();
    if (m_output.size() > before)
        emit outputReady();
    emit finished();
}

void TChildProcess::CloseFds()
{
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    for (int* fd : {&m_child.PidFd, &m_child.OutputFd})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

bool TChildProcess::Crashed() const
{
    return m_state == Exited_ && WIFSIGNALED(m_status);
}

int TChildProcess::ExitCode() const
{
    return m_state == Exited_ && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 0;
}

int TChildProcess::TermSignal() const
{
    return Crashed() ? WTERMSIG(m_status) : 0;
}

QByteArray TChildProcess::ReadOutput()
{
    QByteArray taken;
    taken.swap(m_output);
    return taken;
}

void TChildProcess::Terminate()
{
    if (m_state == Running_)
        kill(m_child.Pid, SIGTERM);
}

void TChildProcess::Kill()
{
    if (m_state == Running_)
        kill(m_child.Pid, SIGKILL);
}

bool TChildProcess::WaitForFinished(int ms)
{
    if (m_state != Running_)
        return m_state != NotStarted_;
    pollfd p{m_child.PidFd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    if (r <= 0)
        return false;
    int status = 0;
    if (waitpid(m_child.Pid, &status, 0) != m_child.Pid)
        return false;
    Reap(status);
    return true;
}
