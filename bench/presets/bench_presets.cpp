// Preset file timings at 1000 and 10 000 presets: loading the preset list, the
// file work of one start and close of the program, and one preset write
// against a bare durable replace of a file of the same size.
#include "presets/PresetList.h"
#include "presets/PresetSection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <vector>

namespace {

TEncoderSettings Random(QRandomGenerator& g)
{
    TEncoderSettings s = DefaultPreset.Settings;
    s.EncMode = uint8_t(g.bounded(5));
    s.CBRRate = uint8_t(g.bounded(18));
    s.Quality = uint8_t(g.bounded(10));
    s.FilterSettings.Lowpass.Freq = uint16_t(g.bounded(65536));
    s.StreamOptions.AddCRC = g.bounded(2) == 1;
    return s;
}

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double Median(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return Ms(ns[ns.size() / 2]);
}

double Report(const char* what, const std::vector<qint64>& ns)
{
    const double median = Median(ns);
    std::printf("%-46s n=%-3zu median %7.2f  min %7.2f  max %7.2f ms\n", what, ns.size(), median,
                Ms(*std::min_element(ns.begin(), ns.end())),
                Ms(*std::max_element(ns.begin(), ns.end())));
    return median;
}

void Verdict(const char* target, bool met)
{
    std::printf("  target %s: %s\n", target, met ? "met" : "MISSED");
}

std::vector<qint64> Times(int count, const std::function<void()>& run)
{
    std::vector<qint64> times;
    for (int i = 0; i < count; ++i) {
        // Runs of the program lie further apart than one tick of the file
        // system's clock; a copy read right after a change is checked again.
        QThread::msleep(10);
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(t.nsecsElapsed());
    }
    return times;
}

QByteArray ReadBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        std::printf("cannot write %s\n", qPrintable(path));
}

// The preset list's load, on a file object of its own.
void LoadList(const QString& path)
{
    IniFile file(path);
    LoadPresets(file);
}

// What the main window reads at start and writes at exit: the start is one
// command, the exit another.
void StartAndClose(const QString& path)
{
    IniFile file(path);
    std::optional<IniCommand> start(std::in_place, file);
    TEncoderSettings last = DefaultPreset.Settings;
    if (file.SectionExists(QStringLiteral("*LastSettings")))
        last = ReadPresetSection(file, QStringLiteral("*LastSettings"));
    LoadPresets(file);
    const QString general = QStringLiteral("*General");
    const QString lastPreset = file.ReadString(general, QStringLiteral("LastPreset"), QString());
    const bool id3 = file.ReadBool(general, QStringLiteral("AddID3Tags"), false);
    const bool query = file.ReadBool(general, QStringLiteral("QueryBeforeEncode"), true);
    start.reset();
    // The exit's one write, as the main window does it.
    file.WriteSections({{QStringLiteral("*LastSettings"), PresetSectionKeys(last)},
                        {general,
                         {{QStringLiteral("LastPreset"), lastPreset},
                          {QStringLiteral("AddID3Tags"), IniFile::BoolText(id3)},
                          {QStringLiteral("QueryBeforeEncode"), IniFile::BoolText(query)}}}});
}

// The floor of a load: read the file and split it into lines, nothing kept.
qsizetype ReadAndSplit(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.read(f.size());
    qsizetype lines = 0;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        ++lines;
        p = nl ? nl + 1 : end;
    }
    return lines;
}

// The bare cost of replacing a file atomically and durably.
void BareReplace(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(f.handle()) == 0;
#endif
    if (!ok || !f.commit())
        std::printf("bare replace failed\n");
}

struct Figures
{
    double load, floor, cycle, write, bare;
};

Figures Measure(const QByteArray& content, int presets, QRandomGenerator& g)
{
    std::printf("-- %d presets, %lld bytes\n", presets, qlonglong(content.size()));
    // Named relative to the current directory, as the program does.
    const QString path = QStringLiteral("Ferlo389.ini");
    WriteBytes(path, content);
    Figures f;
    const int rounds = presets > 1000 ? 5 : 21;
    // The load and its floor, alternating.
    std::vector<qint64> loads, floors;
    volatile qsizetype sink = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        LoadList(path);
        loads.push_back(t.nsecsElapsed());
        t.restart();
        sink = sink + ReadAndSplit(path);
        floors.push_back(t.nsecsElapsed());
    }
    f.load = Report("load the preset list, new IniFile", loads);
    f.floor = Report("  read the file and split its lines", floors);
    std::printf("  load / read-and-split: %.2f x   [target 1000 presets: <= 3 x]\n",
                f.load / f.floor);
    StartAndClose(path); // adds *LastSettings and *General
    f.cycle = Report("start + close file work", Times(rounds, [&] { StartAndClose(path); }));

    // One preset write, interleaved with a bare replace of a file that size.
    IniFile file(path);
    LoadPresets(file);
    const QString bare = QStringLiteral("bare.ini");
    std::vector<qint64> writes, bares;
    for (int i = 0; i < rounds * 2; ++i) {
        const TEncoderSettings s = Random(g);
        // An existing preset; the large file's names have the copy's digit in front.
        const QString number = QString::number(g.bounded(1000));
        const QString name = QStringLiteral("Preset ") +
                             (presets > 1000 ? QString::number(g.bounded(10)) : QString()) + number;
        QElapsedTimer t;
        t.start();
        WritePresetSection(file, s, name);
        writes.push_back(t.nsecsElapsed());
        const QByteArray bytes = ReadBytes(path);
        t.restart();
        BareReplace(bare, bytes);
        bares.push_back(t.nsecsElapsed());
    }
    f.write = Report("one preset write", writes);
    f.bare = Report("  bare QSaveFile + fsync, same bytes", bares);
    QFile::remove(bare);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::current().filePath("bench-presets-XXXXXX"));
    QTemporaryDir scratch(QStringLiteral("/dev/shm/bench-presets-XXXXXX"));
    if (!dir.isValid())
        return 1;
    QRandomGenerator g(4711);

    // 1000 presets, written on a memory file system (no sync cost); 10 000 as
    // ten renamed copies of them.
    QByteArray thousand;
    {
        const QString prepared =
            (scratch.isValid() ? scratch.path() : dir.path()) + QStringLiteral("/prepared.ini");
        IniFile f(prepared);
        for (int i = 0; i < 1000; ++i)
            WritePresetSection(f, Random(g), QStringLiteral("Preset %1").arg(i));
        thousand = ReadBytes(prepared);
    }
    QByteArray tenThousand;
    for (int c = 0; c < 10; ++c)
        tenThousand +=
            QByteArray(thousand).replace("[Preset ", "[Preset " + QByteArray::number(c)) + "\r\n";
    std::printf("in %s\n", qPrintable(dir.path()));
    QDir::setCurrent(dir.path());

    const Figures small = Measure(thousand, 1000, g);
    Verdict("load 1000 presets <= 10 ms", small.load <= 10);
    Verdict("start + close at 1000 presets <= 15 ms", small.cycle <= 15);
    std::printf("  one write above the bare replace: %.2f ms\n", small.write - small.bare);
    Verdict("one write <= 1 ms above the bare replace", small.write - small.bare <= 1);

    const Figures large = Measure(tenThousand, 10000, g);
    std::printf("-- 10 000 against 1000 (linear: 10)\n");
    std::printf("  load %.1f, start + close %.1f, write %.1f, bare replace %.1f\n",
                large.load / small.load, large.cycle / small.cycle, large.write / small.write,
                large.bare / small.bare);
    Verdict("load and start + close linear (ratio <= 12)",
            large.load / small.load <= 12 && large.cycle / small.cycle <= 12);
    return 0;
}
