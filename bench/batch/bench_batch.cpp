// The main window's drop and batch path, on an X server (Xvfb) with the
// encoder's console windows real:
//  - a drop of 500 files: job list built and batch posted;
//  - the whole batch path per job (drop, window hidden, every run in its
//    console, window shown), dialog off, against a bare loop of encoder
//    processes on the same files; with lame and with a program that ends at once;
//  - memory over batches of 200 jobs;
//  - tagged FLACs with a 500 KiB cover: the batch with real lame against the
//    same runs as a shell loop, and the cost of one tag read.
// Not on xcb already, it runs itself again under scripts/with-xvfb.
#include "bench/support/BareLoop.h"
#include "bench/support/DropOnX.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "jobs/FileDrop.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tags/SourceTags.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DropFiles = 500;
constexpr int DropRounds = 21;
constexpr int BatchJobs = 20;
constexpr int BatchRounds = 7;
constexpr int MemoryJobs = 200;
constexpr int MemoryRounds = 4;

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Drop to the window shown again, in ms.
// Where a drop by hand leaves the pointer: on the drop point, over the main
// window, so that every console window appears under it and the main window
// comes back under it. Elsewhere: far off every window.
bool PointerOnWindow = false;

void PlacePointer(TMainForm* form)
{
    const QPoint to = PointerOnWindow ? form->mapToGlobal(QPoint(200, 160)) : QPoint(1270, 1010);
    if (QCursor::pos() != to) {
        QCursor::setPos(to);
        QCoreApplication::processEvents();
    }
}

double TimeBatch(TMainForm* form, const QMimeData& mime, THideCount& count)
{
    PlacePointer(form);
    RemoveOutputs();
    const int hides = count.hides;
    QElapsedTimer t;
    t.start();
    Drop(form, mime);
    while (count.hides == hides || !form->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Ms(t);
}

// Median overhead per job of the batch path over the bare loop.
double CompareBatch(const char* label, TMainForm* form, const QStringList& paths, THideCount& count)
{
    const std::unique_ptr<QMimeData> mime(MimeFor(paths));
    BuildJobList(paths);
    std::vector<QStringList> argvs;
    CurrentSettings = form->ReadSettingsFromControls();
    for (const TJob& job : Jobs)
        argvs.push_back(ArgumentList(BuildCommandArgs(CurrentSettings, job)));

    TimeBatch(form, *mime, count); // warm: the console window exists from here on
    std::vector<double> overheads, batches, bares, ratios;
    for (int r = 0; r < BatchRounds; ++r) {
        double batch, bare;
        if (r % 2 == 0) {
            batch = TimeBatch(form, *mime, count);
            bare = TimeBareLoop(EncoderPath, argvs);
        } else {
            bare = TimeBareLoop(EncoderPath, argvs);
            batch = TimeBatch(form, *mime, count);
        }
        batches.push_back(batch);
        bares.push_back(bare);
        overheads.push_back((batch - bare) / double(argvs.size()));
        ratios.push_back(batch / bare);
    }
    const double overhead = Median(overheads);
    std::printf("%-14s batch median %7.1f ms, bare loop median %7.1f ms (%zu jobs, %d rounds): "
                "overhead %.2f ms per job (rounds %.2f .. %.2f)\n",
                label, Median(batches), Median(bares), argvs.size(), BatchRounds, overhead,
                *std::min_element(overheads.begin(), overheads.end()),
                *std::max_element(overheads.begin(), overheads.end()));
    // Per job, drop and window included: the batch against QProcess's own
    // start and wait of the same runs.
    std::printf("%-14s batch / bare loop: %.2f / %.2f / %.2f x (min / median / max)   "
                "[target <= 1.5 x]\n",
                label, *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    return overhead;
}

QString ShellQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

// The same runs as a shell script of encoder calls, in ms: what a user of
// the bare encoder would type, the cover already extracted.
// decoded: the sources the decoder reads into each line's encoder, as a
// decoded run does; empty where the encoder reads its input itself.
double TimeShellLoop(const QString& program, const std::vector<QStringList>& argvs,
                     const QString& script, const QStringList& decoded = {})
{
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    for (size_t i = 0; i < argvs.size(); ++i) {
        QString line;
        if (i < size_t(decoded.size()))
            line = ShellQuoted(DecoderPath) + u' ' + ShellQuoted(decoded[int(i)]) +
                   QLatin1String(" 2>/dev/null | ");
        line += ShellQuoted(program);
        for (const QString& a : argvs[i])
            line += u' ' + ShellQuoted(a);
        f.write(line.toUtf8() + (decoded.isEmpty() ? " </dev/null" : "") + " >/dev/null 2>&1\n");
    }
    f.close();
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("bash"), {script});
    return double(t.nsecsElapsed()) / 1e6;
}

// Tagged FLACs with a cover of about 500 KiB: the batch path with real lame
// against the same runs as a shell loop, and one tag read's cost.
bool BenchTaggedFlacs(TMainForm* form, const QTemporaryDir& dir, const QStringList& wavs,
                      THideCount& count)
{
    QImage noise(320, 540, QImage::Format_RGB32); // noise: PNG cannot shrink it
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    if (!noise.save(cover, "PNG"))
        return false;
    QStringList flacs;
    for (int i = 0; i < wavs.size(); ++i) {
        flacs << dir.filePath(QStringLiteral("Getaggt %1.flac").arg(i + 1));
        const int rc = QProcess::execute(
            QStringLiteral("flac"),
            {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), flacs.last(),
             QStringLiteral("--tag=TITLE=Żółć – 日本の歌 %1").arg(i + 1),
             QStringLiteral("--tag=ARTIST=Band"), QStringLiteral("--tag=ALBUM=Platte"),
             QStringLiteral("--tag=DATE=2001"), QStringLiteral("--tag=GENRE=Rock"),
             QStringLiteral("--tag=TRACKNUMBER=%1").arg(i + 1),
             QStringLiteral("--tag=TRACKTOTAL=%1").arg(wavs.size()),
             QStringLiteral("--tag=ALBUMARTIST=Verschiedene"), QStringLiteral("--picture=") + cover,
             wavs[i]});
        if (rc != 0) {
            std::printf("tagged FLACs: flac not available, left out\n");
            return true;
        }
    }
    std::printf("tagged FLACs: cover %.0f KiB\n", double(QFileInfo(cover).size()) / 1024.0);

    std::vector<double> plain, withPicture;
    for (int r = 0; r < 5; ++r) {
        for (const QString& f : flacs) {
            QElapsedTimer t;
            t.start();
            const TSourceTags tags = ReadSourceTags(f, FormatFLAC);
            plain.push_back(Ms(t));
            t.restart();
            const TSourceTags whole = ReadSourceTags(f, FormatFLAC, true);
            withPicture.push_back(Ms(t));
            if (!tags.PictureTaken || whole.Picture.size() != QFileInfo(cover).size())
                return false;
        }
    }
    std::printf("tag read per file (500 KiB cover): %.3f ms for the fields alone, %.3f ms with "
                "the cover's bytes, as the drop reads it (medians of %zu)\n",
                Median(plain), Median(withPicture), plain.size());

    const std::unique_ptr<QMimeData> mime(MimeFor(flacs));
    BuildJobList(flacs);
    CurrentSettings = form->ReadSettingsFromControls();
    // The lines a decoded run gives its encoder, reading the decoder's PCM.
    std::vector<QStringList> argvs;
    for (TJob job : Jobs) {
        TakeSourceTags(job); // as the run will have them
        job.InFile = QStringLiteral("-");
        job.Format = FormatWave;
        argvs.push_back(ArgumentList(BuildCommandArgs(CurrentSettings, job)));
    }
    const QString script = dir.filePath(QStringLiteral("loop.sh"));
    TimeBatch(form, *mime, count); // warm
    std::vector<double> ratios, batches, loops;
    for (int r = 0; r < BatchRounds; ++r) {
        double batch, loop;
        if (r % 2 == 0) {
            batch = TimeBatch(form, *mime, count);
            loop = TimeShellLoop(EncoderPath, argvs, script, flacs);
        } else {
            loop = TimeShellLoop(EncoderPath, argvs, script, flacs);
            batch = TimeBatch(form, *mime, count);
        }
        batches.push_back(batch);
        loops.push_back(loop);
        ratios.push_back(batch / loop);
    }
    std::printf(
        "tagged FLACs, decoder | lame: batch median %.1f ms, shell loop median %.1f ms (%zu jobs); "
        "batch / shell loop %.3f / %.3f / %.3f x (min / median / max) "
        "[target <= 1.05 x: %s]\n",
        Median(batches), Median(loops), argvs.size(),
        *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
        *std::max_element(ratios.begin(), ratios.end()), Median(ratios) <= 1.05 ? "met" : "missed");
    return true;
}

double ResidentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double HeapInUseKB()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / 1024.0;
}

int RunOnX(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    QTemporaryDir dir;
    if (!EncoderReadyIn(dir))
        return 1;
    const QString lame = EncoderPath;
    THideCount count;
    TMainForm* form = ShowFormsForBatch(count);
    if (!QTest::qWaitForWindowExposed(form))
        return 1;
    bool ok = true;

    // 1. The drop alone; without an encoder the posted batch ends at once.
    {
        QStringList paths;
        for (int i = 0; i < DropFiles; ++i) {
            paths << dir.filePath(
                QStringLiteral("Titel %1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
            QFile f(paths.last());
            ok &= f.open(QIODevice::WriteOnly);
        }
        const std::unique_ptr<QMimeData> mime(MimeFor(paths));
        EncoderFound = false;
        std::vector<double> ms;
        for (int r = 0; r < DropRounds; ++r) {
            QElapsedTimer t;
            t.start();
            Drop(form, *mime);
            ms.push_back(Ms(t));
            ok &= Jobs.size() == size_t(DropFiles);
            QCoreApplication::processEvents(); // the posted batch
        }
        EncoderFound = true;
        const double median = Median(ms);
        std::printf("drop of %d files: job list built and batch posted, median %.2f ms "
                    "(max %.2f, %d rounds) [target <= 50 ms: %s]\n",
                    DropFiles, median, *std::max_element(ms.begin(), ms.end()), DropRounds,
                    median <= 50 ? "met" : "missed");
        for (const QString& p : paths)
            QFile::remove(p);
    }

    // 2. The batch path against a bare loop: lame on short files, and a
    // program that ends at once (the overhead alone).
    QStringList wavs;
    for (int i = 0; i < BatchJobs; ++i) {
        wavs << dir.filePath(QStringLiteral("Stück %1.wav").arg(i + 1));
        ok &= WriteWav(wavs.last(), 1);
    }
    const double withLame = CompareBatch("lame", form, wavs, count);
    ok &= BenchTaggedFlacs(form, dir, wavs, count);
    double withNothing = -1;
    const QString nothing = QStandardPaths::findExecutable(QStringLiteral("true"));
    if (!nothing.isEmpty()) {
        EncoderPath = nothing;
        withNothing = CompareBatch("no-op program", form, wavs, count);
        PointerOnWindow = true;
        const double onWindow =
            CompareBatch("no-op, pointer where the drop left it", form, wavs, count);
        PointerOnWindow = false;
        withNothing = std::max(withNothing, onWindow);
    }
    double withStandIn = -1;
#ifdef FAKE_LAME_PATH
    // The tests' stand-in encoder: a steady 30 ms run that writes a few
    // progress lines, so the console is shown, painted and fed every time.
    EncoderPath = QStringLiteral(FAKE_LAME_PATH);
    qputenv("FAKE_LAME_LOG", "/dev/null");
    qputenv("FAKE_LAME_SLEEP_MS", "30");
    qputenv("FAKE_LAME_OUTPUT", "LAME 3.100\nEncoding\n 10%\r 50%\r100%\n");
    withStandIn = CompareBatch("stand-in", form, wavs, count);
#endif
    const double worst = std::max({withLame, withNothing, withStandIn});
    std::printf("batch path overhead per job [target <= 3 ms]: lame %.2f ms, no-op %.2f ms, "
                "stand-in %.2f ms: %s\n",
                withLame, withNothing, withStandIn, worst <= 3 ? "met" : "missed");

    // 3. Memory: batches of 200 jobs, the no-op program in the encoder's place.
    {
        QStringList paths;
        for (int i = 0; i < MemoryJobs; ++i)
            paths << wavs[i % wavs.size()];
        const std::unique_ptr<QMimeData> mime(MimeFor(paths));
        TimeBatch(form, *mime, count); // warm
        const double rss0 = ResidentMB(), heap0 = HeapInUseKB();
        std::printf("memory before: RSS %.1f MB, heap in use %.0f KB\n", rss0, heap0);
        double heap = heap0, rss = rss0;
        for (int r = 0; r < MemoryRounds; ++r) {
            TimeBatch(form, *mime, count);
            rss = ResidentMB();
            heap = HeapInUseKB();
            std::printf("  after %4d more jobs: RSS %.1f MB, heap in use %.0f KB\n",
                        (r + 1) * MemoryJobs, rss, heap);
        }
        const double perJob = (heap - heap0) * 1024.0 / double(MemoryRounds * MemoryJobs);
        std::printf("memory growth: RSS %+.2f MB over %d jobs, heap in use %+.1f bytes per job "
                    "[target: no growth per job]\n",
                    rss - rss0, MemoryRounds * MemoryJobs, perJob);

        // For comparison: the same number of new titles on a bare window; on
        // xcb, Qt and Xlib keep some memory per title change for a while.
        QWidget probe;
        probe.show();
        ok &= QTest::qWaitForWindowExposed(&probe);
        const double probe0 = HeapInUseKB();
        for (int i = 0; i < MemoryRounds * MemoryJobs; ++i) {
            probe.setWindowTitle(
                QStringLiteral("Ferlo - Codiere Stück %1.wav ...").arg(i % BatchJobs));
            QCoreApplication::processEvents();
        }
        std::printf("  a bare window's title changes alone: heap in use %+.1f bytes per title\n",
                    (HeapInUseKB() - probe0) * 1024.0 / double(MemoryRounds * MemoryJobs));
    }
    EncoderPath = lame;

    CloseFormsAfterBatch();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    RunOnXServer(argc, argv);
    return RunOnX(argc, argv);
}
