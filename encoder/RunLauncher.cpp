#include "encoder/RunLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

// Whether the process behind a pidfd exited with 0, left unreaped for its
// owner to reap.
bool ExitedWell(int pidFd)
{
    siginfo_t info{};
    if (waitid(idtype_t(P_PIDFD), id_t(pidFd), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
        return false; // reaped already: its owner starts the next one
    return info.si_pid != 0 && info.si_code == CLD_EXITED && info.si_status == 0;
}

} // namespace

TLaunchResult LaunchNow(const TLaunchPlan& plan)
{
    TLaunchResult result;
    if (!plan.Decoded) {
        result.EncoderError = SpawnChild(plan.Encoder, &result.Encoder);
        return result;
    }
    int pipe[2] = {-1, -1};
    if (const int error = MakeChildPipe(pipe)) {
        result.DecoderError = result.EncoderError = error;
        return result;
    }
    TSpawnRequest decoder = plan.Decoder;
    decoder.StdoutFd = pipe[1];
    TSpawnRequest encoder = plan.Encoder;
    encoder.InputFd = pipe[0];
    result.DecoderError = SpawnChild(decoder, &result.Decoder);
    result.EncoderError = SpawnChild(encoder, &result.Encoder);
    close(pipe[0]);
    close(pipe[1]);
    return result;
}

TRunLauncher::TRunLauncher()
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = nullptr;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &e);
    // The thread blocks no signal the program's others handle.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    m_thread = std::thread([this] { Loop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TRunLauncher::~TRunLauncher()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_planId = 0;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
    m_thread.join();
    for (const std::shared_ptr<TWatch>& w : m_watches)
        for (int fd : w->Fds)
            if (fd >= 0)
                close(fd);
    close(m_wake);
    close(m_epoll);
}

bool TRunLauncher::AddWatch(int slot, const std::vector<int>& fds, TExited exited)
{
    auto w = std::make_shared<TWatch>();
    w->Slot = slot;
    w->Exited = std::move(exited);
    for (int fd : fds) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) {
            for (int c : w->Fds)
                close(c);
            return false;
        }
        w->Fds.push_back(copy);
    }
    if (w->Fds.empty())
        return true;
    m_watches.push_back(w);
    for (int& fd : w->Fds) {
        epoll_event e{};
        e.events = EPOLLIN;
        // The fd's place in its watch: its entry's address.
        e.data.ptr = &fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
    }
    return true;
}

bool TRunLauncher::Watch(int slot, const std::vector<int>& pidFds, TExited exited)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return AddWatch(slot, pidFds, std::move(exited));
}

bool TRunLauncher::Prepare(uint64_t id, TLaunchPlan plan, TLaunched launched, TExited exited)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_planId != 0 || m_stop)
        return false;
    m_planId = id;
    m_plan = std::move(plan);
    m_launched = std::move(launched);
    m_exited = std::move(exited);
    return true;
}

bool TRunLauncher::Withdraw(uint64_t id, int* slot)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_planId == id) {
        m_planId = 0;
        m_launched = nullptr;
        m_exited = nullptr;
        return true;
    }
    *slot = m_lastId == id ? m_lastSlot : -1;
    return false;
}

void TRunLauncher::Loop()
{
    for (;;) {
        epoll_event events[16];
        const int n = epoll_wait(m_epoll, events, 16, -1);
        if (n < 0 && errno != EINTR)
            return;
        for (int i = 0; i < n; ++i) {
            if (!events[i].data.ptr) {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_stop)
                    return;
                continue;
            }
            int* fd = static_cast<int*>(events[i].data.ptr);
            TExited exited;
            size_t index = 0;
            uint64_t id = 0;
            int slot = -1;
            TLaunchResult result;
            TLaunched launched;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                const auto it = std::find_if(
                    m_watches.begin(), m_watches.end(), [fd](const std::shared_ptr<TWatch>& w) {
                        return fd >= w->Fds.data() && fd < w->Fds.data() + w->Fds.size();
                    });
                if (it == m_watches.end() || *fd < 0)
                    continue;
                const std::shared_ptr<TWatch> w = *it;
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, *fd, nullptr);
                // Looked at before its owner hears of it, and so unreaped.
                w->Well = w->Well && ExitedWell(*fd);
                ++w->Ended;
                close(*fd);
                *fd = -1;
                exited = w->Exited;
                index = size_t(fd - w->Fds.data());
                if (w->Ended == w->Fds.size()) {
                    m_watches.erase(it);
                    if (w->Well && m_planId != 0 && !m_stop) {
                        // Started under the lock: a withdrawal waits for it
                        // and then knows where it went.
                        id = m_planId;
                        slot = w->Slot;
                        result = LaunchNow(m_plan);
                        m_planId = 0;
                        m_lastId = id;
                        m_lastSlot = slot;
                        launched = std::move(m_launched);
                        m_launched = nullptr;
                        std::vector<int> fds;
                        for (const TStartedChild* c : {&result.Encoder, &result.Decoder})
                            if (c->PidFd >= 0)
                                fds.push_back(c->PidFd);
                        result.Watched = AddWatch(slot, fds, std::move(m_exited));
                        m_exited = nullptr;
                    }
                }
            }
            // The end first, then the start that followed it.
            if (exited)
                exited(index);
            if (launched)
                launched(id, slot, result);
        }
    }
}
