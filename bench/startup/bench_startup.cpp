// Start-up time and memory of the program: from process start to the main
// window's first paint, and the peak resident set, as the median of repeated
// runs, offscreen and (where Xvfb is installed) on a virtual X display.
//
// Each run is a child process that goes through main()'s start-up sequence in
// a folder holding the encoder and an INI file; the parent takes the time
// before it starts the child and the peak RSS from wait4().
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Runs = 21;

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Child: main()'s start-up, then reports when the first frame has been painted.
class TFirstPaint : public QObject
{
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !seen) {
            seen = true;
            // Runs once the whole frame is painted and flushed.
            QTimer::singleShot(0, [] {
                std::printf("%lld\n", static_cast<long long>(NowNs()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(o, e);
    }
    bool seen = false;
};

int Child(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    SetUpUnits();
    CreateForms();
    TFirstPaint filter;
    MainForm->installEventFilter(&filter);
    MainForm->show();
    const int result = app.exec();
    MainForm->removeEventFilter(&filter);
    DestroyForms();
    ReleaseUnits();
    return result;
}

struct TRun
{
    double ms;
    double rssMB;
};

bool RunChild(const char* self, const std::string& dir, const std::vector<std::string>& env,
              TRun& run)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    const int64_t start = NowNs();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        execl(self, self, "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[64];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return false;
    run.ms = double(std::atoll(text.c_str()) - start) / 1e6;
    run.rssMB = double(use.ru_maxrss) / 1024.0;
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Measure(const char* label, const char* self, const std::string& dir,
             const std::vector<std::string>& env)
{
    std::vector<double> ms, rss;
    TRun warm{};
    RunChild(self, dir, env, warm); // file caches
    for (int i = 0; i < Runs; ++i) {
        TRun r{};
        if (!RunChild(self, dir, env, r)) {
            std::printf("%-10s run %d failed\n", label, i);
            return false;
        }
        ms.push_back(r.ms);
        rss.push_back(r.rssMB);
    }
    std::printf("%-10s first paint: median %6.1f ms (min %6.1f, max %6.1f)   "
                "peak RSS: median %5.1f MB   [targets 100 ms, 40 MB; %d runs]\n",
                label, Median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()), Median(rss), Runs);
    return true;
}

// Starts Xvfb on a free display; returns its pid (0 when there is none).
pid_t StartXvfb(std::string& display)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return 0;
    int fd[2];
    if (pipe(fd) != 0)
        return 0;
    const std::string path = xvfb.toStdString();
    const std::string fdText = std::to_string(fd[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(path.c_str(), path.c_str(), "-displayfd", fdText.c_str(), "-nolisten", "tcp",
              "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    char buf[16] = {};
    const ssize_t n = read(fd[0], buf, sizeof buf - 1);
    close(fd[0]);
    if (pid < 0 || n <= 0) {
        if (pid > 0)
            kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        return 0;
    }
    display = std::string(":") + std::to_string(std::atoi(buf));
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);

    QTemporaryDir dir;
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (!dir.isValid() || lame.isEmpty()) {
        std::fprintf(stderr, "bench_startup: needs the encoder (lame) on PATH\n");
        return 1;
    }
    QFile::copy(lame, dir.filePath(QStringLiteral("lame")));
    QFile ini(dir.filePath(QStringLiteral("Ferlo389.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Standard (112 kbps)]\r\nEncMode=0\r\nChannels=3\r\nQuality=2\r\nCBRRate=10\r\n"
              "[*LastSettings]\r\nEncMode=2\r\nChannels=3\r\nQuality=2\r\n"
              "[*General]\r\nLastPreset=Standard (112 kbps)\r\nAddID3Tags=0\r\n"
              "QueryBeforeEncode=1\r\n");
    ini.close();

    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = '\0';
    const std::string cwd = dir.path().toStdString();

    bool ok = Measure("offscreen", self, cwd, {"QT_QPA_PLATFORM=offscreen"});
    std::string display;
    if (const pid_t x = StartXvfb(display)) {
        ok &= Measure("xvfb", self, cwd, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        kill(x, SIGTERM);
        waitpid(x, nullptr, 0);
    } else {
        std::printf("xvfb       not installed: skipped\n");
    }
    return ok ? 0 : 1;
}
