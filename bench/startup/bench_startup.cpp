// Start-up, memory and exit of the program against a bare Qt window with the
// same controls: from process start to the main window's first paint, the
// peak resident set, and from the close to the process being gone, as
// min/median/max of repeated runs, offscreen and (where Xvfb is installed) on
// a virtual X display.
//
// Each run is a child process in a folder holding the encoder and an INI file
// (or none); the parent takes the time before it starts the child, the time
// the child reports for its first paint and its close, the time wait4()
// returns and the peak RSS from wait4(). The anchor is a child that builds a
// plain QWidget of the main window's size with the main window's controls
// (class, geometry and text, taken from the real window), fills the preset box
// with the file's preset names, and at exit replaces the file once, atomically
// and durably. Ferlo and anchor runs alternate.
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef FERLO_BENCH_XCB
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

namespace {

constexpr int Runs = 15;

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Report(const char* what)
{
    std::printf("%s %lld\n", what, static_cast<long long>(NowNs()));
    std::fflush(stdout);
}

// Child: once the first frame is painted and flushed, reports it, then
// closes the window as its close box does and reports that moment. Without
// a window given it watches the whole application for the main window's.
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(QWidget* window) : window_(window)
    {
        if (window)
            window->installEventFilter(this);
        else
            qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        QWidget* w = window_ ? window_ : MainForm;
        if (e->type() == QEvent::Paint && !seen_ && w && o == w) {
            seen_ = true;
            QTimer::singleShot(0, w, [w] {
                Report("paint");
                Report("close");
                w->close();
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

// main()'s sequence, with the report of the first paint and the close.
int FerloChild(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TFirstPaint paint(nullptr);
    return RunProgram();
}

// --- The anchor's controls: those the main window makes itself ---

const char* QtClass(const QObject* o)
{
    const QMetaObject* m = o->metaObject();
    while (m->superClass() && std::strncmp(m->className(), "Q", 1) != 0)
        m = m->superClass();
    return m->className();
}

QString Caption(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    return QString();
}

// One line per control: class, index of its parent (-1: the window), geometry,
// caption. Inner parts of combo boxes and the like are not the window's own.
void AddControls(const QWidget* parent, int parentIndex, QByteArray& out, int& count)
{
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        const QRect r = w->geometry();
        QString caption = Caption(w);
        caption.replace(u'\t', u' ').replace(u'\n', u' ');
        out += QByteArray(QtClass(w)) + '\t' + QByteArray::number(parentIndex) + '\t' +
               QByteArray::number(r.x()) + '\t' + QByteArray::number(r.y()) + '\t' +
               QByteArray::number(r.width()) + '\t' + QByteArray::number(r.height()) + '\t' +
               QByteArray::number(w->isVisibleTo(parent) ? 1 : 0) + '\t' + caption.toUtf8() + '\n';
        const int index = count++;
        if (qobject_cast<const QGroupBox*>(w) || std::strcmp(QtClass(w), "QFrame") == 0)
            AddControls(w, index, out, count);
    }
}

int LayoutChild(int argc, char** argv, const char* file)
{
    TFerloApplication app(argc, argv);
    SetUpUnits();
    CreateForms();
    QByteArray out = QByteArray::number(MainForm->width()) + '\t' +
                     QByteArray::number(MainForm->height()) + '\n';
    int count = 0;
    AddControls(MainForm, -1, out, count);
    DestroyForms();
    ReleaseUnits();
    QFile f(QString::fromLocal8Bit(file));
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() ? 0 : 1;
}

QWidget* MakeControl(const QByteArray& cls, QWidget* parent, const QString& caption)
{
    if (cls == "QLabel")
        return new QLabel(caption, parent);
    if (cls == "QCheckBox")
        return new QCheckBox(caption, parent);
    if (cls == "QRadioButton")
        return new QRadioButton(caption, parent);
    if (cls == "QPushButton")
        return new QPushButton(caption, parent);
    if (cls == "QToolButton")
        return new QToolButton(parent);
    if (cls == "QGroupBox")
        return new QGroupBox(caption, parent);
    if (cls == "QComboBox")
        return new QComboBox(parent);
    if (cls == "QLineEdit")
        return new QLineEdit(caption, parent);
    if (cls == "QSlider")
        return new QSlider(Qt::Horizontal, parent);
    if (cls == "QFrame")
        return new QFrame(parent);
    return nullptr;
}

// The preset names of the file, as the preset box shows them, read line by
// line: the anchor holds nothing of the file but the names.
QStringList PresetNames(const QString& path, qint64& size)
{
    QStringList names;
    QFile f(path);
    size = 0;
    if (!f.open(QIODevice::ReadOnly))
        return names;
    size = f.size();
    char line[4096];
    qint64 n;
    while ((n = f.readLine(line, sizeof line)) > 0) {
        const QByteArrayView text(line, n);
        const qsizetype close = text.lastIndexOf(']');
        if (n > 2 && line[0] == '[' && line[1] != '*' && close > 1)
            names.append(QString::fromLatin1(text.sliced(1, close - 1)));
    }
    return names;
}

// The anchor's exit: a file of that size replaced once, atomically and durably.
void ReplaceDurably(const QString& path, qint64 size)
{
    QSaveFile f(path);
    const QByteArray chunk(64 * 1024, 'x');
    bool ok = f.open(QIODevice::WriteOnly);
    for (qint64 left = size; ok && left > 0; left -= chunk.size())
        ok = f.write(chunk.constData(), std::min<qint64>(left, chunk.size())) > 0;
    if (!ok || !f.flush() || ::fsync(f.handle()) != 0 || !f.commit())
        _exit(3);
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// stay: shown until the process is ended, for a watcher outside.
int BareChild(int argc, char** argv, const char* layoutFile, bool save, bool stay = false)
{
    QApplication app(argc, argv);
    QFile layout(QString::fromLocal8Bit(layoutFile));
    if (!layout.open(QIODevice::ReadOnly))
        return 2;
    const QList<QByteArray> lines = layout.readAll().split('\n');
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ferlo"));
    const QList<QByteArray> size = lines.value(0).split('\t');
    window.setFixedSize(size.value(0).toInt(), size.value(1).toInt());
    const QString ini = QStringLiteral("Ferlo389.ini");
    qint64 fileSize = 0;
    std::vector<QWidget*> controls;
    bool presetBox = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() < 8)
            continue;
        const int parent = f[1].toInt();
        QWidget* w = MakeControl(f[0], parent < 0 ? &window : controls.at(size_t(parent)),
                                 QString::fromUtf8(f[7]));
        if (!w)
            return 2;
        w->setGeometry(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
        w->setVisible(f[6] == "1");
        // The first combo box of the window itself is the preset box.
        if (auto* box = qobject_cast<QComboBox*>(w); box && parent < 0 && !presetBox) {
            presetBox = true;
            box->setEditable(true);
            box->addItems(PresetNames(ini, fileSize));
        }
        controls.push_back(w);
    }
    window.show();
    if (stay)
        return app.exec();
    {
        TFirstPaint paint(&window);
        app.exec();
    }
    // Without a file, about what the first exit writes.
    if (save)
        ReplaceDurably(ini, fileSize > 0 ? fileSize : 1100);
    return 0;
}

// --- The parent ---

struct TRun
{
    double paintMs, closeMs, rssMB;
};

bool RunChild(const std::vector<std::string>& argv, const std::string& dir,
              const std::vector<std::string>& env, TRun& run)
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
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    const int64_t gone = NowNs();
    long long paint = 0, closed = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "paint %lld\nclose %lld", &paint, &closed) != 2)
        return false;
    run.paintMs = double(paint - start) / 1e6;
    run.closeMs = double(gone - closed) / 1e6;
    run.rssMB = double(use.ru_maxrss) / 1024.0;
    return true;
}

struct TStats
{
    double min, median, max;
};

TStats Stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

struct TFigures
{
    TStats paint, close, rss;
};

void Print(const char* label, const char* who, const TFigures& f)
{
    std::printf("  %-22s %-6s first paint %6.1f / %6.1f / %6.1f ms   close->gone %5.1f / %5.1f / "
                "%5.1f ms   peak RSS %5.1f / %5.1f / %5.1f MiB\n",
                label, who, f.paint.min, f.paint.median, f.paint.max, f.close.min, f.close.median,
                f.close.max, f.rss.min, f.rss.median, f.rss.max);
}

// A preset file with that many presets, the last settings and the options.
bool WriteIni(const QString& path, int presets)
{
    QFile::remove(path);
    if (presets < 0)
        return true; // no file at all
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

struct TPair
{
    TFigures ferlo, bare;
    TFigures ratio;    // Ferlo / anchor, round by round
    int rewritten = 0; // unchanged runs after which the file was not as before
};

struct TFileState
{
    QByteArray bytes;
    struct stat st
    {
    };
};

TFileState StateOf(const QString& path)
{
    TFileState s;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    ::stat(QFile::encodeName(path).constData(), &s.st);
    return s;
}

bool SameFile(const TFileState& a, const TFileState& b)
{
    return a.bytes == b.bytes && a.st.st_ino == b.st.st_ino &&
           a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec &&
           a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

// Ferlo and anchor, alternating, Runs times each, on one preset file.
// unchanged: the file is what Ferlo's exit saves (its first run writes it
// so), Ferlo starts and ends without a change, and the anchor writes nothing.
bool Measure(const std::string& self, const std::string& layout, const std::string& dir,
             const std::vector<std::string>& env, int presets, bool unchanged, TPair& out)
{
    const QString ini = QString::fromStdString(dir) + QStringLiteral("/Ferlo389.ini");
    std::vector<double> v[3][3];
    if (unchanged && !WriteIni(ini, presets))
        return false;
    for (int i = -1; i < Runs; ++i) { // round -1 fills the file caches
        double figures[2][3] = {};
        for (int who = 0; who < 2; ++who) {
            // Each run saves the file at exit: write it afresh, and let its
            // stamp age, as a real start seldom meets a file changed a moment ago.
            if (!unchanged && !WriteIni(ini, presets))
                return false;
            usleep(60000);
            const TFileState before = unchanged && i >= 0 ? StateOf(ini) : TFileState();
            TRun r{};
            const std::vector<std::string> argv =
                who == 0    ? std::vector<std::string>{self, "--ferlo"}
                : unchanged ? std::vector<std::string>{self, "--bare-unsaved", layout}
                            : std::vector<std::string>{self, "--bare", layout};
            if (!RunChild(argv, dir, env, r)) {
                std::printf("  %s run %d failed\n", who == 0 ? "ferlo" : "bare", i);
                return false;
            }
            if (unchanged && i >= 0 && who == 0 && !SameFile(before, StateOf(ini)))
                ++out.rewritten;
            if (i < 0)
                continue;
            figures[who][0] = r.paintMs;
            figures[who][1] = r.closeMs;
            figures[who][2] = r.rssMB;
            for (int k = 0; k < 3; ++k)
                v[who][k].push_back(figures[who][k]);
        }
        if (i >= 0) {
            for (int k = 0; k < 3; ++k)
                v[2][k].push_back(figures[0][k] / figures[1][k]);
        }
    }
    out.ferlo = {Stats(v[0][0]), Stats(v[0][1]), Stats(v[0][2])};
    out.bare = {Stats(v[1][0]), Stats(v[1][1]), Stats(v[1][2])};
    out.ratio = {Stats(v[2][0]), Stats(v[2][1]), Stats(v[2][2])};
    return true;
}

void PrintRatio(const char* label, const char* what, const TStats& r, const char* target)
{
    std::printf("  %-22s %-22s Ferlo / anchor, round by round: %.2f / %.2f / %.2f  [target %s]\n",
                label, what, r.min, r.median, r.max, target);
}

bool MeasurePlatform(const char* platform, const std::string& self, const std::string& layout,
                     const std::string& dir, const std::vector<std::string>& env)
{
    std::printf("%s (min / median / max of %d runs)\n", platform, Runs);
    std::map<int, TPair> at;
    for (int presets : {-1, 1000, 10000}) {
        TPair p;
        if (!Measure(self, layout, dir, env, presets, false, p))
            return false;
        const std::string label =
            presets < 0 ? std::string("no INI") : std::to_string(presets) + " presets";
        Print(label.c_str(), "Ferlo", p.ferlo);
        Print(label.c_str(), "bare", p.bare);
        const double paint = p.ferlo.paint.median / p.bare.paint.median;
        const double rss = p.ferlo.rss.median / p.bare.rss.median;
        const double close = p.ferlo.close.median - p.bare.close.median;
        if (presets < 10000)
            std::printf("  %-22s first paint %.2f x bare [target 1.15]   peak RSS %.2f x bare "
                        "[target 1.1]   close->gone bare %+.1f ms [target <= +0]\n",
                        label.c_str(), paint, rss, close);
        else
            std::printf("  %-22s first paint %.2f x bare [target 1.3]   close->gone bare "
                        "%+.1f ms [target <= +0]\n",
                        label.c_str(), paint, close);
        if (presets < 0)
            PrintRatio(label.c_str(), "first paint", p.ratio.paint, "<= 1.10");
        if (presets == 10000)
            PrintRatio(label.c_str(), "peak RSS", p.ratio.rss, "<= 1.15");
        at[presets] = p;
    }
    {
        // An exit with nothing to save: against a window that writes nothing.
        TPair p;
        if (!Measure(self, layout, dir, env, 10000, true, p))
            return false;
        const char* label = "10000, nothing changed";
        Print(label, "Ferlo", p.ferlo);
        Print(label, "bare", p.bare);
        PrintRatio(label, "close->gone", p.ratio.close, "<= 1.2");
        std::printf("  %-22s file rewritten after %d of %d runs [target 0]\n", label, p.rewritten,
                    Runs);
    }
    const double ferlo = (at[10000].ferlo.rss.median - at[1000].ferlo.rss.median) / 9000 * 1024;
    const double bare = (at[10000].bare.rss.median - at[1000].bare.rss.median) / 9000 * 1024;
    std::printf("  per preset (1000 -> 10 000): Ferlo %.2f KiB, bare %.2f KiB: %.2f x "
                "[target 2]\n",
                ferlo, bare, bare > 0 ? ferlo / bare : 0.0);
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

// --- The outside view: the real program as a user starts it ---
//
// Under scripts/with-xvfb --wm (Xvfb with openbox), the parent starts the
// real `ferlo` and sees it only from outside: the moment the encoder is
// exec'ed (the encoder in the folder is stamp_lame, which notes its start in
// a FIFO and becomes the real lame), and the moment the main window is first
// drawn into, as an X client watching every new top-level window with the
// DAMAGE extension sees it. Anchors, in the same rounds: for the encoder, a
// bare QApplication that starts the same encoder with QProcess at once, and
// the encoder exec'ed straight from the parent; for the first paint, the
// plain window with the main window's controls.

int64_t RunsOutside()
{
    const char* runs = std::getenv("FERLO_BENCH_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 15;
}

std::string LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().left(14).trimmed().toStdString()
                                       : std::string("?");
}

// The anchor for the encoder's start: an application object, then the encoder.
int BareLameChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QProcess lame;
    lame.setProgram(QDir::current().filePath(QStringLiteral("lame")));
    lame.setArguments({QStringLiteral("a.wav"), QStringLiteral("a.mp3")});
    lame.setProcessChannelMode(QProcess::MergedChannels);
    lame.start();
    lame.waitForFinished(-1);
    return 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void End(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// What a run leaves in the folder besides the WAV, the encoder and the FIFO.
void CleanFolder(const QString& dir, bool removeIni)
{
    QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden)) {
        if (name == QLatin1String("a.wav") || name == QLatin1String("lame") ||
            name == QLatin1String("stamp") || name == QLatin1String("layout.txt") ||
            (!removeIni && name == QLatin1String("Ferlo389.ini")))
            continue;
        d.remove(name);
    }
}

// The time the encoder noted, or -1 after 20 s without one.
int64_t ReadStamp(int fifo)
{
    pollfd p{fifo, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1)
        return -1;
    char buf[64] = {};
    const ssize_t n = read(fifo, buf, sizeof buf - 1);
    return n > 0 ? std::atoll(buf) : -1;
}

#ifdef FERLO_BENCH_XCB
// DAMAGE spoken over plain xcb: the library for it is not everywhere.
xcb_extension_t DamageExtension = {"DAMAGE", 0};

class TPaintWatch
{
public:
    bool Open()
    {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &DamageExtension);
        if (!ext || !ext->present)
            return false;
        firstEvent_ = ext->first_event;
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint32_t clientMajor, clientMinor;
        } version{0, 0, 0, 1, 1};
        if (!Send(0, &version, sizeof version, false))
            return false;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        wmClass_ = XCB_ATOM_WM_CLASS;
        xcb_flush(c_);
        return true;
    }
    ~TPaintWatch()
    {
        if (c_)
            xcb_disconnect(c_);
    }

    // The first drawing into a new top-level window that has a WM_CLASS (a
    // program's own window, not the window manager's frame), or -1 after 20 s.
    int64_t FirstPaint()
    {
        const int fd = xcb_get_file_descriptor(c_);
        const int64_t until = NowNs() + 20 * int64_t(1000000000);
        for (;;) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (!e) {
                if (xcb_connection_has_error(c_))
                    return -1;
                const int64_t left = (until - NowNs()) / 1000000;
                if (left <= 0)
                    return -1;
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, int(left));
                continue;
            }
            const int64_t now = NowNs();
            const uint8_t type = e->response_type & 0x7f;
            int64_t painted = -1;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* cn = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (cn->parent == root_)
                    Watch(cn->window);
            } else if (type == firstEvent_) {
                uint32_t drawable = 0;
                std::memcpy(&drawable, reinterpret_cast<const char*>(e) + 4, 4);
                if (HasClass(drawable))
                    painted = now;
            }
            free(e);
            if (painted > 0)
                return painted;
        }
    }
    // Events of a round that is over.
    void Drain()
    {
        xcb_aux_sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_))
            free(e);
    }

private:
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    bool Send(uint8_t minor, void* request, size_t size, bool isVoid)
    {
        const xcb_protocol_request_t r = {1, &DamageExtension, minor, uint8_t(isVoid ? 1 : 0)};
        iovec parts[4];
        parts[2].iov_base = request;
        parts[2].iov_len = size;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        const unsigned seq = xcb_send_request(c_, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &r);
        if (isVoid)
            return true;
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(c_, seq, &error);
        free(error);
        free(reply);
        return reply != nullptr;
    }
    void Watch(xcb_window_t window)
    {
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } create{0, 0, 0, xcb_generate_id(c_), window, 3 /* non-empty */, {}};
        Send(1, &create, sizeof create, true);
        xcb_flush(c_);
    }
    bool HasClass(xcb_window_t window)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, wmClass_, XCB_ATOM_STRING, 0, 64), nullptr);
        const bool has = r && xcb_get_property_value_length(r) > 0;
        free(r);
        return has;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t firstEvent_ = 0;
    xcb_atom_t wmClass_ = 0;
};
#endif

void PrintOutside(const char* what, const std::vector<double>& values)
{
    const TStats s = Stats(values);
    std::printf("  %-44s %6.2f / %6.2f / %6.2f\n", what, s.min, s.median, s.max);
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

int Outside()
{
    char selfPath[4096];
    const ssize_t len = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (len <= 0)
        return 1;
    selfPath[len] = '\0';
    const std::string self = selfPath;
    const char* program = std::getenv("FERLO_BENCH_PROGRAM");
    if (!program)
        program = FERLO_PROGRAM;
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    QTemporaryDir tmp;
    if (!tmp.isValid() || lame.isEmpty())
        return 1;
    const QString dir = tmp.path();
    const std::string cwd = dir.toStdString();
    const std::string fifoPath = cwd + "/stamp";
    if (!QFile::copy(QStringLiteral(FERLO_STAMP_LAME), dir + QStringLiteral("/lame")) ||
        !WriteWavFrames(dir + QStringLiteral("/a.wav"), 44100 / 5) ||
        mkfifo(fifoPath.c_str(), 0600) != 0)
        return 1;
    // Open for reading and writing: no end of file between two writers.
    const int fifo = open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::vector<std::string> env{"FERLO_BENCH_STAMP=" + fifoPath,
                                       "FERLO_BENCH_LAME=" + lame.toStdString()};
    const std::string layout = cwd + "/layout.txt";
    {
        const pid_t pid = Spawn({self, "--layout", layout}, cwd, {"QT_QPA_PLATFORM=offscreen"});
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return 1;
    }
    const int runs = int(RunsOutside());
    std::printf("outside, xcb under openbox (%s), %d alternating rounds, min / median / max; "
                "load average at start %s\n",
                program, runs, LoadAverage().c_str());

    // Start -> the encoder exec'ed: one WAV on the command line, no job dialog.
    std::vector<double> v[3];
    for (int i = -1; i < runs; ++i) { // round -1 fills the caches
        double round[3] = {};
        for (int who = 0; who < 3; ++who) {
            CleanFolder(dir, false);
            QFile ini(dir + QStringLiteral("/Ferlo389.ini"));
            if (!ini.open(QIODevice::WriteOnly) ||
                ini.write("[*General]\r\nLastPreset=Standard (112 kbps)\r\nAddID3Tags=0\r\n"
                          "QueryBeforeEncode=1\r\n") < 0)
                return 1;
            ini.close();
            usleep(30000);
            const int64_t start = NowNs();
            const pid_t pid = who == 0   ? Spawn({program, "a.wav"}, cwd, env)
                              : who == 1 ? Spawn({self, "--bare-lame"}, cwd, env)
                                         : Spawn({cwd + "/lame", "a.wav", "a.mp3"}, cwd, env);
            const int64_t stamp = ReadStamp(fifo);
            End(pid);
            if (stamp < 0) {
                std::printf("  no encoder started (%s)\n", who == 0 ? "Ferlo" : "anchor");
                return 1;
            }
            round[who] = double(stamp - start) / 1e6;
        }
        if (i >= 0)
            for (int who = 0; who < 3; ++who)
                v[who].push_back(round[who]);
    }
    PrintOutside("start -> lame exec'ed, Ferlo [ms, target <= 15]", v[0]);
    PrintOutside("start -> lame exec'ed, bare QApplication [ms]", v[1]);
    PrintOutside("start -> lame exec'ed, exec alone [ms]", v[2]);
    PrintOutside("start -> lame, Ferlo / bare QApplication", Ratios(v[0], v[1]));

#ifdef FERLO_BENCH_XCB
    // First paint without a preset file.
    TPaintWatch watch;
    if (!watch.Open()) {
        std::printf("  no DAMAGE extension: first paint skipped\n");
    } else {
        std::vector<double> p[2];
        for (int i = -1; i < runs; ++i) {
            double round[2] = {};
            for (int who = 0; who < 2; ++who) {
                CleanFolder(dir, true);
                usleep(30000);
                watch.Drain();
                const int64_t start = NowNs();
                const pid_t pid = who == 0 ? Spawn({program}, cwd, {})
                                           : Spawn({self, "--bare-shown", layout}, cwd, {});
                const int64_t painted = watch.FirstPaint();
                End(pid);
                if (painted < 0) {
                    std::printf("  no paint seen (%s)\n", who == 0 ? "Ferlo" : "anchor");
                    return 1;
                }
                round[who] = double(painted - start) / 1e6;
            }
            if (i >= 0)
                for (int who = 0; who < 2; ++who)
                    p[who].push_back(round[who]);
        }
        PrintOutside("first paint, no INI, Ferlo [ms]", p[0]);
        PrintOutside("first paint, no INI, bare window [ms]", p[1]);
        PrintOutside("first paint, Ferlo / bare [target <= 1.10]", Ratios(p[0], p[1]));
    }
#endif
    std::printf("  load average at end %s\n", LoadAverage().c_str());
    close(fifo);
    return 0;
}

// The outside view, under scripts/with-xvfb --wm where it can be had.
bool RunOutside(const std::string& self)
{
    const char* withXvfb = FERLO_WITH_XVFB;
    if (access(withXvfb, X_OK) != 0 ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        std::printf("outside view: needs scripts/with-xvfb and openbox: skipped\n");
        return true;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(withXvfb, withXvfb, "--wm", self.c_str(), "--outside", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--ferlo") == 0)
        return FerloChild(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--bare") == 0)
        return BareChild(argc, argv, argv[2], true);
    if (argc > 2 && std::strcmp(argv[1], "--bare-unsaved") == 0)
        return BareChild(argc, argv, argv[2], false);
    if (argc > 2 && std::strcmp(argv[1], "--layout") == 0)
        return LayoutChild(argc, argv, argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--bare-shown") == 0)
        return BareChild(argc, argv, argv[2], false, true);
    if (argc > 1 && std::strcmp(argv[1], "--bare-lame") == 0)
        return BareLameChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--outside") == 0)
        return Outside();

    QTemporaryDir dir;
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (!dir.isValid() || lame.isEmpty()) {
        std::fprintf(stderr, "bench_startup: needs the encoder (lame) on PATH\n");
        return 1;
    }
    QFile::copy(lame, dir.filePath(QStringLiteral("lame")));
    char selfPath[4096];
    const ssize_t len = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (len <= 0)
        return 1;
    selfPath[len] = '\0';
    const std::string self = selfPath;
    const std::string cwd = dir.path().toStdString();
    const std::string layout = dir.filePath(QStringLiteral("layout.txt")).toStdString();
    {
        const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(127);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            execl(selfPath, selfPath, "--layout", layout.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_startup: could not take the main window's controls\n");
            return 1;
        }
        QFile f(QString::fromStdString(layout));
        const qsizetype controls = f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') - 1 : 0;
        std::printf("anchor: a plain window with the main window's %lld controls\n",
                    static_cast<long long>(controls));
    }

    bool ok = MeasurePlatform("offscreen", self, layout, cwd, {"QT_QPA_PLATFORM=offscreen"});
    std::string display;
    if (const pid_t x = StartXvfb(display)) {
        ok &= MeasurePlatform("xvfb", self, layout, cwd,
                              {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        kill(x, SIGTERM);
        waitpid(x, nullptr, 0);
    } else {
        std::printf("xvfb not installed: skipped\n");
    }
    ok &= RunOutside(self);
    return ok ? 0 : 1;
}
