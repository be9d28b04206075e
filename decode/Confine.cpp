#include "decode/Confine.h"

#include "decode/DecodePlan.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A refused call ends the decoder with a line that says so, in its own
// words: the signal handler may only write and exit, which it is allowed.
void WriteNumber(char*& p, long n)
{
    char digits[24];
    int i = 0;
    do {
        digits[i++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0 && i < 23);
    while (i > 0)
        *p++ = digits[--i];
}

void OnRefusedCall(int, siginfo_t* info, void*)
{
    static const char start[] = "\nDer Decoder hat einen unerlaubten Systemaufruf versucht (Nr. ";
    static const char end[] = ") und wurde beendet\n";
    char line[sizeof start + sizeof end + 24];
    char* p = line;
    std::memcpy(p, start, sizeof start - 1);
    p += sizeof start - 1;
    WriteNumber(p, info->si_syscall);
    std::memcpy(p, end, sizeof end - 1);
    p += sizeof end - 1;
    const ssize_t ignored = ::write(STDERR_FILENO, line, size_t(p - line));
    (void)ignored;
    ::_exit(DecodeConfined);
}

} // namespace

bool ConfineProcess(std::string& error)
{
    // Sanitizer builds reserve terabytes of address space for their shadow.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit memory{DecoderMemoryLimit, DecoderMemoryLimit};
    if (::setrlimit(RLIMIT_DATA, &memory) != 0) {
        error = std::string("setrlimit: ") + std::strerror(errno);
        return false;
    }
#endif
    struct sigaction refused = {};
    refused.sa_sigaction = OnRefusedCall;
    refused.sa_flags = SA_SIGINFO;
    sigemptyset(&refused.sa_mask);
    if (::sigaction(SIGSYS, &refused, nullptr) != 0) {
        error = std::string("sigaction: ") + std::strerror(errno);
        return false;
    }

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
    if (!filter) {
        error = "seccomp_init";
        return false;
    }
    int rc = 0;
    auto allow = [&](int call) {
        if (rc == 0)
            rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    };
    // Reading the source, writing the PCM and the progress line.
    for (int call :
         {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(writev),
          SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(close)})
        allow(call);
    // Memory, the clock, ending.
    for (int call :
         {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
          SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(futex), SCMP_SYS(rt_sigreturn),
          SCMP_SYS(rt_sigprocmask), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        allow(call);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime checks memory through a pipe of its own and
    // takes its signal stack down at the end.
    for (int call : {SCMP_SYS(pipe2), SCMP_SYS(pipe), SCMP_SYS(sigaltstack)})
        allow(call);
#endif
    // New memory, never executable.
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        if (rc == 0)
            rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    if (rc == 0)
        rc = seccomp_load(filter);
    seccomp_release(filter);
    if (rc != 0) {
        error = std::string("seccomp: ") + std::strerror(-rc);
        return false;
    }
    return true;
}

void TryForbiddenCall()
{
    const int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}
