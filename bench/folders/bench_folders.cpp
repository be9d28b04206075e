// A dropped library: 10 000 WAV files in 1 000 folders (three levels, ten
// files a folder) turned into jobs, against `find | sort` over the same tree
// (two processes, piped, as a shell runs them):
//  - the scan alone (ExpandDrop);
//  - scan and job list (outputs named; no file opened, the tags are read
//    per job later, when its dialog shows or its run starts);
//  - the main window's drop of the folder up to its job list, with the
//    window's event loop turning meanwhile (and the longest wait between
//    two of its turns).
// Warm file cache: the tree is read once before the rounds.
#include "bench/support/BareLoop.h"
#include "encoder/EncoderProcess.h"
#include "jobs/FileDrop.h"
#include "jobs/FolderScan.h"
#include "jobs/JobList.h"
#include "jobs/OutputPath.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 11;

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A WAV header with a few frames: what TagLib opens and reads is there.
bool MakeTree(const QString& root)
{
    QFile probe(root + QLatin1String("/probe.wav"));
    if (!WriteWav(probe.fileName(), 0))
        return false;
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wav = probe.readAll();
    probe.close();
    probe.remove();
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c) {
                const QString folder = QStringLiteral("%1/Musik/Interpret %2/Album %3/CD %4")
                                           .arg(root)
                                           .arg(a)
                                           .arg(b)
                                           .arg(c);
                if (!QDir().mkpath(folder))
                    return false;
                for (int t = 1; t <= 10; ++t) {
                    QFile f(QStringLiteral("%1/%2 Titel.wav").arg(folder).arg(t));
                    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
                        return false;
                }
            }
    return true;
}

double TimeFindSort(const QString& root)
{
    QProcess find, sort;
    find.setStandardOutputProcess(&sort);
    sort.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"), {root});
    sort.start(QStringLiteral("sort"), {});
    find.waitForFinished(-1);
    sort.waitForFinished(-1);
    return Ms(t);
}

struct TFigure
{
    const char* Label;
    std::vector<double> Times, Ratios;
};

void Print(const TFigure& f, const std::vector<double>& anchor)
{
    std::printf("%-22s median %7.1f ms (min %.1f, max %.1f); find | sort median %.1f ms: "
                "%.2f / %.2f / %.2f x (min / median / max of rounds), bound 1.5 x: %s\n",
                f.Label, Median(f.Times), *std::min_element(f.Times.begin(), f.Times.end()),
                *std::max_element(f.Times.begin(), f.Times.end()), Median(anchor),
                *std::min_element(f.Ratios.begin(), f.Ratios.end()), Median(f.Ratios),
                *std::max_element(f.Ratios.begin(), f.Ratios.end()),
                Median(f.Ratios) <= 1.5 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !MakeTree(dir.path())) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }
    const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Musik")));
    TimeFindSort(dir.path());

    // The window's preset file goes to the temporary folder.
    QDir::setCurrent(dir.path());
    EncoderFound = true; // no warning box; the bench runs no batch
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    // After the window's start, which reads them from its (empty) file.
    IncludeFolders = true;
    OutputFolder = dir.filePath(QStringLiteral("out"));

    std::vector<double> anchor;
    TFigure scan{"scan", {}, {}}, jobs{"scan and job list", {}, {}},
        window{"drop on the window", {}, {}};
    size_t count = 0;
    std::vector<double> gaps;
    for (int r = 0; r < Rounds; ++r) {
        const double find = TimeFindSort(dir.path());
        anchor.push_back(find);
        QElapsedTimer t;
        t.start();
        const TDropScan s = ExpandDrop({folder}, true);
        scan.Times.push_back(Ms(t));
        t.restart();
        BuildJobList(ExpandDrop({folder}, true).Files);
        jobs.Times.push_back(Ms(t));
        count = Jobs.size();
        InitJobs(0);
        // The window's loop meanwhile: the longest time between two turns.
        QElapsedTimer turn;
        double longest = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, Ms(turn));
            turn.restart();
        });
        t.restart();
        turn.start();
        ticks.start(1);
        form.ReadDrop({folder}, [](const TDropScan&) {});
        while (form.DropBeingRead())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window.Times.push_back(Ms(t));
        ticks.stop();
        gaps.push_back(longest);
        for (TFigure* f : {&scan, &jobs, &window})
            f->Ratios.push_back(f->Times.back() / find);
    }
    std::printf("%zu jobs from %s, %d rounds\n", count, qPrintable(folder), Rounds);
    for (const TFigure* f : {&scan, &jobs, &window})
        Print(*f, anchor);
    std::printf("the window's event loop during the drop: longest gap between turns median %.1f ms "
                "(min %.1f, max %.1f; a 1 ms timer)\n",
                Median(gaps), *std::min_element(gaps.begin(), gaps.end()),
                *std::max_element(gaps.begin(), gaps.end()));
    return 0;
}
