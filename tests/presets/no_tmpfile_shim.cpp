// Loaded with LD_PRELOAD into a writer: makes the file system look like one
// without unnamed temporary files (vfat, some network file systems), so that
// every temporary file gets its name at once. With FERLO_KILL_AFTER_CREATE
// set, the writer kills itself right after the first such file was made,
// before it can note it anywhere.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// "<anything>.ini.XXXXXX", created exclusively: a temporary file of the preset file.
bool IsTemporary(const char* path, int flags)
{
    const size_t n = strlen(path);
    return (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && n > 11 &&
           memcmp(path + n - 11, ".ini.", 5) == 0;
}

int Open(const char* symbol, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, symbol));
    const int fd = real(path, flags, mode);
    if (fd >= 0 && IsTemporary(path, flags) && getenv("FERLO_KILL_AFTER_CREATE"))
        kill(getpid(), SIGKILL);
    return fd;
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open64", path, flags, mode);
}
}
