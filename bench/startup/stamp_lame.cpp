// Stands in for the encoder in the start-up benchmark: notes the moment it
// was started (CLOCK_MONOTONIC, in nanoseconds, one line written to the FIFO
// that FERLO_BENCH_STAMP names) and then becomes the real encoder
// (FERLO_BENCH_LAME) with the same arguments, so that the run goes on as
// usual. No Qt: it starts in well under a millisecond.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

int main(int, char** argv)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (const char* fifo = std::getenv("FERLO_BENCH_STAMP")) {
        const int fd = open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "%lld\n",
                                        static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec);
            [[maybe_unused]] const ssize_t written = write(fd, line, size_t(n));
            close(fd);
        }
    }
    const char* lame = std::getenv("FERLO_BENCH_LAME");
    if (!lame)
        return 1;
    argv[0] = const_cast<char*>(lame);
    execv(lame, argv);
    return 127;
}
