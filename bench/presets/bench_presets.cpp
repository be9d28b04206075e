// Preset file timings: reading 1000 preset sections, adding presets one by one.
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

void Report(const char* what, std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    qint64 sum = 0;
    for (const qint64 v : ns)
        sum += v;
    std::printf("%-44s n=%zu  min %.2f  median %.2f  mean %.2f  max %.2f ms\n", what, ns.size(),
                Ms(ns.front()), Ms(ns[ns.size() / 2]), Ms(sum / qint64(ns.size())), Ms(ns.back()));
}

// Reads every preset section the way the preset list loads them.
qint64 ReadAll(const IniFile& file, int expected)
{
    QElapsedTimer t;
    t.start();
    const QStringList names = file.ReadSections();
    int sum = 0;
    for (const QString& n : names)
        sum += ReadPresetSection(file, n).CBRRate;
    const qint64 ns = t.nsecsElapsed();
    if (names.size() != expected || sum < 0)
        std::printf("unexpected section count %lld\n", qlonglong(names.size()));
    return ns;
}

std::vector<qint64> AddPresets(IniFile& file, int count, QRandomGenerator& g)
{
    std::vector<qint64> times;
    const int first = int(file.ReadSections().size());
    for (int i = 0; i < count; ++i) {
        const TEncoderSettings s = Random(g);
        QElapsedTimer t;
        t.start();
        WritePresetSection(file, s, QStringLiteral("Added %1").arg(first + i));
        times.push_back(t.nsecsElapsed());
    }
    return times;
}

// The bare cost of replacing a file of that size atomically and durably.
std::vector<qint64> BareReplace(const QString& path, const QByteArray& bytes, int count)
{
    std::vector<qint64> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        QSaveFile f(path);
        bool synced = true;
        const bool written =
            f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
#ifdef Q_OS_UNIX
        synced = written && ::fsync(f.handle()) == 0;
#endif
        if (!written || !synced || !f.commit())
            std::printf("bare replace failed\n");
        times.push_back(t.nsecsElapsed());
    }
    return times;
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
    const QString path = dir.filePath("Ferlo389.ini");

    // 1000 presets, written on a memory file system (no sync cost) and copied over.
    {
        const QString prepared =
            (scratch.isValid() ? scratch.path() : dir.path()) + QStringLiteral("/prepared.ini");
        IniFile f(prepared);
        for (int i = 0; i < 1000; ++i)
            WritePresetSection(f, Random(g), QStringLiteral("Preset %1").arg(i));
        QFile::remove(path);
        QFile::copy(prepared, path);
    }
    std::printf("file: %lld bytes, 1000 sections, 28000 keys, in %s\n",
                qlonglong(QFileInfo(path).size()), qPrintable(dir.path()));

    // Right after a change the file's time stamp cannot yet tell a second
    // change apart, so reads compare the content for a short while.
    {
        IniFile f(path);
        std::printf("%-44s %.2f ms\n", "read 1000 presets, file changed just now",
                    Ms(ReadAll(f, 1000)));
    }
    QThread::msleep(200);
    std::vector<qint64> cold, warm;
    for (int run = 0; run < 10; ++run) {
        IniFile f(path);
        cold.push_back(ReadAll(f, 1000));
        warm.push_back(ReadAll(f, 1000));
    }
    Report("read 1000 presets, new IniFile (parse)", cold);
    Report("read 1000 presets, parsed copy current", warm);

    // Adding 100 presets one by one, to an empty file and to the 1000; and what
    // replacing a file of the final size costs with no INI work at all.
    const auto readBytes = [](const QString& p) {
        QFile in(p);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    {
        IniFile f(dir.filePath("empty.ini"));
        Report("add 100 presets to an empty file, each", AddPresets(f, 100, g));
        Report("  bare atomic replace, same size",
               BareReplace(dir.filePath("bare.ini"), readBytes(f.FileName()), 30));
    }
    {
        IniFile f(path);
        Report("add 100 presets to the 1000, each", AddPresets(f, 100, g));
        Report("  bare atomic replace, same size",
               BareReplace(dir.filePath("bare.ini"), readBytes(path), 30));
    }
    return 0;
}
