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
             const std::vector<std::string>& env, double* median = nullptr)
{
    std::vector<double> ms, rss;
    TRun warm{};
    RunChild(self, dir, env, warm); // file caches
    for (int i = 0; i < Runs; ++i) {
        // Each run saves the preset file at exit; a file changed a moment ago
        // is read with extra care, which a real start seldom meets.
        usleep(60000);
        TRun r{};
        if (!RunChild(self, dir, env, r)) {
            std::printf("%-10s run %d failed\n", label, i);
            return false;
        }
        ms.push_back(r.ms);
        rss.push_back(r.rssMB);
    }
    std::printf("%-16s first paint: median %6.1f ms (min %6.1f, max %6.1f)   "
                "peak RSS: median %5.1f MB   [targets 100 ms, 40 MB; %d runs]\n",
                label, Median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()), Median(rss), Runs);
    if (median)
        *median = Median(ms);
    return true;
}

// A preset file with that many presets, the last settings and the options.
bool WriteIni(const QString& path, int presets)
{
    QByteArray text;
    for (int i = 0; i < presets; ++i) {
        const QByteArray name =
            i == 0 ? QByteArray("Standard (112 kbps)") : "Preset " + QByteArray::number(i);
        text +=
            "[" + name + "]\r\nEncMode=" + QByteArray::number(i % 5) +
            "\r\nChannels=3\r\nQuality=" + QByteArray::number(i % 10) +
            "\r\nCBRRate=10\r\nVBRSettings.MinRate=3\r\nVBRSettings.MaxRate=17\r\n"
            "VBRSettings.HardLimit=0\r\nVBRSettings.AddTag=1\r\nVBRSettings.Quality=7\r\n"
            "SampleRate=0\r\nFilterSettings.NoFilters=0\r\n"
            "FilterSettings.Lowpass.Enabled=1\r\nFilterSettings.Lowpass.Freq=15500\r\n"
            "FilterSettings.LowpassWidth.Enabled=0\r\nFilterSettings.LowpassWidth.Freq=2325\r\n"
            "FilterSettings.Highpass.Enabled=0\r\nFilterSettings.Highpass.Freq=30\r\n"
            "FilterSettings.HighpassWidth.Enabled=0\r\nFilterSettings.HighpassWidth.Freq=5\r\n"
            "MaskOptions.ATHOnly=0\r\nMaskOptions.NoShortBlocks=0\r\nMaskOptions.VoiceMode=0\r\n"
            "StreamOptions.Original=1\r\nStreamOptions.Copyrighted=0\r\n"
            "StreamOptions.AddCRC=0\r\nStreamOptions.UseBitRes=1\r\n"
            "StreamOptions.FreeForm=0\r\nStreamOptions.StrictISO=0\r\n\r\n";
    }
    text += "[*LastSettings]\r\nEncMode=2\r\nChannels=3\r\nQuality=2\r\n\r\n"
            "[*General]\r\nLastPreset=Standard (112 kbps)\r\nAddID3Tags=0\r\n"
            "QueryBeforeEncode=1\r\n";
    QFile ini(path);
    return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(text) == text.size();
}

// The same start with 1, 1000 and 10 000 presets in the file.
bool MeasurePresets(const char* platform, const char* self, const std::string& dir,
                    const std::vector<std::string>& env)
{
    double one = 0;
    bool ok = true;
    for (int presets : {1, 1000, 10000}) {
        if (!WriteIni(QString::fromStdString(dir) + QStringLiteral("/Ferlo389.ini"), presets))
            return false;
        const std::string label = std::string(platform) + " " + std::to_string(presets);
        double median = 0;
        ok &= Measure(label.c_str(), self, dir, env, &median);
        if (presets == 1)
            one = median;
        else if (one > 0)
            std::printf(
                "%-10s %5d presets start in %.2f x the time of one   [target 1000: 1.2 x]\n",
                platform, presets, median / one);
    }
    return ok;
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
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = '\0';
    const std::string cwd = dir.path().toStdString();

    bool ok = MeasurePresets("offscreen", self, cwd, {"QT_QPA_PLATFORM=offscreen"});
    std::string display;
    if (const pid_t x = StartXvfb(display)) {
        ok &= MeasurePresets("xvfb", self, cwd, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        kill(x, SIGTERM);
        waitpid(x, nullptr, 0);
    } else {
        std::printf("xvfb       not installed: skipped\n");
    }
    return ok ? 0 : 1;
}
