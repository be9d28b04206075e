// ferlo-decode SOURCE: the source's first audio stream as WAVE on standard
// output, for the encoder to read from a pipe; progress and the cause of a
// failure on standard error (DecodePlan.h: exit status).

#include "decode/Confine.h"
#include "decode/Decoder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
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
    return ::_open(path, _O_RDONLY | _O_BINARY);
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

int main(int argc, char** argv)
{
    bool tryForbidden = false;
    int arg = 1;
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
    ::_setmode(1, _O_BINARY);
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
