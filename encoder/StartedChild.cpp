#include "encoder/StartedChild.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Moves an fd of ours off 0, 1 and 2 (where a program started with one of
// them closed gets its pipes), so that the child's dup2s cannot overwrite
// one source with another.
int AboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

void CloseIf(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

int PidFdOpen(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

// environ with the entries laid over it (same name: replaced).
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& over)
{
    std::vector<std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const size_t nameLength = eq ? size_t(eq - *e) : std::strlen(*e);
        bool replaced = false;
        for (const std::string& o : over)
            if (o.size() > nameLength && o[nameLength] == '=' &&
                o.compare(0, nameLength, *e, nameLength) == 0)
                replaced = true;
        if (!replaced)
            merged.emplace_back(*e);
    }
    merged.insert(merged.end(), over.begin(), over.end());
    return merged;
}

} // namespace

int MakeChildPipe(int fds[2])
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return errno;
    p[0] = AboveStandard(p[0]);
    p[1] = AboveStandard(p[1]);
    if (p[0] < 0 || p[1] < 0) {
        const int error = errno;
        CloseIf(p[0]);
        CloseIf(p[1]);
        return error;
    }
    fds[0] = p[0];
    fds[1] = p[1];
    return 0;
}

int SpawnChild(const TSpawnRequest& request, TStartedChild* child)
{
    *child = TStartedChild();
    int out[2];
    if (const int error = MakeChildPipe(out))
        return error;

    std::vector<std::string> argvText = request.Argv;
    if (argvText.empty())
        argvText.push_back(request.Program);
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    std::vector<char*> envp;
    if (!request.Environment.empty()) {
        envText = MergedEnvironment(request.Environment);
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    // A caller's fd on 0, 1 or 2 would be overwritten before it is copied.
    int input = request.InputFd;
    int output = request.StdoutFd;
    int inputCopy = -1;
    int outputCopy = -1;
    if (input >= 0 && input <= 2)
        input = inputCopy = fcntl(input, F_DUPFD_CLOEXEC, 3);
    if (output >= 0 && output <= 2)
        output = outputCopy = fcntl(output, F_DUPFD_CLOEXEC, 3);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output >= 0 ? output : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Every other fd goes, close-on-exec or not (one a library opened
    // without the flag).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with no signal blocked and SIGPIPE at its default,
    // whatever this process does with it: a decoder whose encoder is gone
    // learns it from its write.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, request.Program.c_str(), &actions, &attributes, argv.data(),
                                  envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    CloseIf(inputCopy);
    CloseIf(outputCopy);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        return error;
    }
    // Unreaped, the pid cannot name another process meanwhile.
    const int pidFd = PidFdOpen(pid);
    if (pidFd < 0) {
        const int openError = errno;
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(out[0]);
        return openError;
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    child->Pid = pid;
    child->PidFd = AboveStandard(pidFd);
    child->OutputFd = out[0];
    return 0;
}

void EndStartedChild(TStartedChild& child)
{
    if (child.Pid > 0) {
        kill(child.Pid, SIGKILL);
        while (waitpid(child.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child.Pid = -1;
    CloseIf(child.PidFd);
    CloseIf(child.OutputFd);
}
