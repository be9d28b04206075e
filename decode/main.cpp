// ferlo-decode SOURCE: the source's first audio stream as WAVE on standard
// output, for the encoder to read from a pipe; progress and the cause of a
// failure on standard error (DecodePlan.h: exit status).

#include "decode/Confine.h"
#include "decode/Decoder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// Debian's FFmpeg brings some 130 shared libraries (encoders, network,
// images, fonts); loading them touches pages of nearly all, and the kernel
// maps a whole neighbourhood of each page touched. Of that only the pages
// of code and constants are given back, read-only mappings of a file with
// no page of their own: whatever the decoder then runs faults back in from
// the page cache, the rest stays out of its resident memory. Relocated or
// written pages (the mapping's Anonymous count) are never touched.
void ReleaseStartupPages()
{
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return;
    char line[4096];
    unsigned long from = 0, to = 0;
    bool candidate = false;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long a = 0, b = 0, offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu", &a, &b, perms, &offset, &major, &minor,
                        &inode) == 7) {
            from = a;
            to = b;
            candidate = inode != 0 && perms[1] == '-' && perms[3] == 'p';
        } else if (candidate && std::strncmp(line, "Anonymous:", 10) == 0) {
            if (std::strtoul(line + 10, nullptr, 10) == 0)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
            candidate = false;
        }
    }
    std::fclose(smaps);
}
#endif

#ifdef _WIN32
// The process whose console, the encoder's, shows the decoder's lines as
// well, while its standard error goes to Ferlo; 0: none.
DWORD ConsoleOwner = 0;

// Each line is written to that console attached for it alone: a decoder
// that stayed attached would keep the console's host alive after the
// encoder's end, and Wine's host holds the encoder's end of the pipe, which
// the decoder would then fill and wait on for ever.
void SayInConsole(const std::string& line)
{
    if (!ConsoleOwner || !::AttachConsole(ConsoleOwner))
        return;
    HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        std::wstring wide(line.size(), L'\0');
        wide.resize(size_t(::MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()),
                                                 wide.data(), int(wide.size()))));
        DWORD written = 0;
        ::WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
        ::CloseHandle(console);
    }
    ::FreeConsole();
}
#endif

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
#ifdef _WIN32
    SayInConsole(line);
#endif
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        const int n = ::_write(fd, data, unsigned(size > 1u << 30 ? 1u << 30 : size));
#else
        const ssize_t n = ::write(fd, data, size);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The progress line, rewritten in place a few times a second.
class TProgressLine
{
public:
    void Update(double done, double total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return;
        m_next = now + Interval;
        Say("\r" + ProgressLine(done, total, Elapsed(now)));
    }
    // At the end the length is known: all of it is done.
    void Finish(double done)
    {
        Say("\r" + ProgressLine(done, done, Elapsed(std::chrono::steady_clock::now())) + "\n");
    }

private:
    static constexpr std::chrono::milliseconds Interval{250};
    double Elapsed(std::chrono::steady_clock::time_point now) const
    {
        return std::chrono::duration<double>(now - m_start).count();
    }
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // The first line after a moment: a short file shows its last line only.
    std::chrono::steady_clock::time_point m_next = m_start + Interval;
};

int OpenSource(const char* path)
{
#ifdef _WIN32
    // The name came as UTF-8 from the wide command line (wmain) and is
    // opened by its wide form: any name opens, whatever the code page.
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return -1;
    }
    std::wstring wide(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), size);
    const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return -1;
    // A file on a disk, not a pipe, console or device of that name.
    if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        ::_close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
#else
    // Not held by a pipe or device of that name.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
#endif
}

} // namespace

int Run(int argc, char** argv)
{
#ifndef _WIN32
    ReleaseStartupPages();
#endif
    bool tryForbidden = false;
    int arg = 1;
#ifdef _WIN32
    // Ferlo's runs: the console of the encoder (its process id) shows the
    // progress line too.
    if (argc - arg > 2 && std::strcmp(argv[arg], "--console-of") == 0) {
        // Not the console Windows made for this process.
        ::FreeConsole();
        ConsoleOwner = DWORD(std::strtoul(argv[arg + 1], nullptr, 10));
        arg += 2;
    }
#endif
    // Test only: proves the confinement by breaking it.
    if (arg < argc && std::strcmp(argv[arg], "--test-forbidden-call") == 0) {
        tryForbidden = true;
        ++arg;
    }
    if (argc - arg != 1) {
        Say("Aufruf: ferlo-decode QUELLDATEI > WAVE\n");
        return DecodeUsage;
    }
    QuietDecoderLog();
#ifdef _WIN32
    // Bytes as they are: the PCM, and lines that end in LF as on Linux (Ferlo
    // takes a progress line's last rewrite after its CR).
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
#else
    // A closed pipe is an error to report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const int fd = OpenSource(argv[arg]);
    if (fd < 0) {
        Say("Die Quelldatei kann nicht geöffnet werden\n");
        return DecodeCannotRead;
    }
    std::string why;
    if (!ConfineProcess(why)) {
        Say("Der Decoder kann sich nicht abschirmen (" + why + ")\n");
        return DecodeConfined;
    }
    if (tryForbidden)
        TryForbiddenCall();

    TFileSource source(fd);
    TProgressLine progress;
    const TDecodeResult result = DecodeSource(
        source, [](const unsigned char* data, size_t size) { return WriteAll(1, data, size); },
        [&progress](double done, double total) { progress.Update(done, total); });
    const double rate = result.Format.Rate > 0 ? result.Format.Rate : 1;
    if (result.Exit == DecodeOk)
        progress.Finish(double(result.Samples) / rate);
    else if (result.Samples > 0)
        Say("\r" + ProgressLine(double(result.Samples) / rate, double(result.Declared) / rate, 0) +
            "\n");
    if (result.Exit != DecodeOk) {
        Say(result.Message + "\n");
        return result.Exit;
    }
    return DecodeOk;
}

#ifdef _WIN32
// Windows gives the command line as UTF-16; the rest of the program takes
// its arguments as UTF-8, so that no name loses a character to the code page.
int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> utf8;
    std::vector<char*> argv;
    for (int i = 0; i < argc; ++i) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size_t(size > 0 ? size : 1), '\0');
        if (size > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, arg.data(), size, nullptr, nullptr);
        arg.resize(std::strlen(arg.c_str()));
        utf8.push_back(std::move(arg));
    }
    for (std::string& arg : utf8)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Run(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    const int status = Run(argc, argv);
    // Ended without the libraries' destructors: nothing of theirs holds
    // output, and running them would fault in a page of each of the some
    // 130 libraries (and its neighbours) only to end.
    std::fflush(nullptr);
    ::_exit(status);
}
#endif
