#include "jobs/BatchRun.h"

#include "encoder/ParallelRuns.h"
#include "encoder/RunScheduler.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "jobs/OutputPath.h"
#include "jobs/OverwriteQuestion.h"

#include <QMessageBox>
#include <QScopeGuard>

#include <algorithm>

namespace {

// More than this many files go to the box's details only.
constexpr size_t ReportedInText = 10;

QString FailureEntry(const TRunFailure& f)
{
    QString entry = f.InFile + QLatin1String("\n    ");
    if (!f.Cause.isEmpty())
        entry += f.Cause + QLatin1String("\n    ");
    entry += f.LastLine;
    if (f.PartialRemoved)
        entry += QStringLiteral("\n    Die unvollständige Ausgabedatei wurde entfernt.");
    return entry;
}

void ShowFailureReport(QWidget* parent, const std::vector<TRunFailure>& failures,
                       const QStringList& coversLeftOut, const QStringList& unreadFolders)
{
    if (failures.empty() && coversLeftOut.isEmpty() && unreadFolders.isEmpty())
        return;
    QString text = FailureReportText(failures);
    for (const QString& part : {CoverReportText(coversLeftOut), UnreadFoldersText(unreadFolders)})
        if (!part.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + part;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ferlo"), text, QMessageBox::Ok, parent);
    if (failures.size() > ReportedInText) {
        QStringList all;
        for (const TRunFailure& f : failures)
            all << FailureEntry(f);
        box.setDetailedText(all.join(QLatin1String("\n")));
    }
    box.exec();
}

// reached: how many jobs, from the first, the course went through.
std::vector<TRunFailure> RunCourse(QWidget* parent, bool queryTags, bool queryFirst,
                                   size_t& reached)
{
    reached = Jobs.size();
    // Outputs already there are asked about once, before the first run.
    if (!queryTags || queryFirst) {
        if ((!queryTags || QueryAllJobs()) && ConfirmOverwrites(parent, Jobs, 0, Jobs.size()))
            return EncodeAllJobs();
        reached = 0;
        return {};
    }
    // Dialog and run alternate: the next dialog comes up as soon as a run
    // could start, while the earlier runs go on. A cancel starts nothing
    // more; runs made or running stay.
    TRunScheduler runs(RunSlotsOf(ParallelRuns));
    for (size_t i = 0; i < Jobs.size() && !EncoderRunsStopped(); ++i) {
        runs.WaitForRoom();
        if (EncoderRunsStopped())
            break;
        if (!QueryJob(int(i)) || !ConfirmOverwrites(parent, Jobs, i, i + 1)) {
            reached = i;
            break;
        }
        runs.Add(Jobs[i]);
    }
    runs.WaitAll();
    return runs.Failures();
}

// The files made without the cover of their source, which the encoder
// would not have taken.
QStringList CoversLeftOut(size_t reached, const std::vector<TRunFailure>& failures)
{
    QStringList files;
    for (size_t i = 0; i < reached && i < Jobs.size(); ++i) {
        const TJob& job = Jobs[i];
        if (!job.DoIt || !job.AddTag || !job.CoverRefused)
            continue;
        const bool failed =
            std::any_of(failures.begin(), failures.end(),
                        [&](const TRunFailure& f) { return f.InFile == job.InFile; });
        if (!failed)
            files << job.InFile;
    }
    return files;
}

// The jobs that made their output: run, and not among the failures.
std::vector<bool> JobsDone(size_t reached, const std::vector<TRunFailure>& failures)
{
    std::vector<bool> done(Jobs.size(), false);
    for (size_t i = 0; i < reached && i < Jobs.size(); ++i)
        done[i] = Jobs[i].DoIt &&
                  std::none_of(failures.begin(), failures.end(),
                               [&](const TRunFailure& f) { return f.InFile == Jobs[i].InFile; });
    return done;
}

} // namespace

QString UnreadFoldersText(const QStringList& folders)
{
    if (folders.isEmpty())
        return QString();
    QString text =
        folders.size() == 1
            ? QStringLiteral("Dieser Ordner konnte nicht gelesen werden:")
            : QStringLiteral("Diese %1 Ordner konnten nicht gelesen werden:").arg(folders.size());
    for (const QString& f : folders)
        text += QLatin1String("\n    ") + f;
    return text;
}

QString CoverReportText(const QStringList& files)
{
    if (files.isEmpty())
        return QString();
    QString text = QStringLiteral("Das Bild der Quelldatei konnte nicht übernommen werden:");
    for (const QString& f : files)
        text += QLatin1String("\n    ") + f;
    return text;
}

QString FailureReportText(const std::vector<TRunFailure>& failures)
{
    if (failures.empty())
        return QString();
    QString text =
        failures.size() == 1
            ? QStringLiteral("Diese Datei wurde nicht codiert:")
            : QStringLiteral("Diese %1 Dateien wurden nicht codiert:").arg(failures.size());
    const size_t shown = std::min(failures.size(), ReportedInText);
    for (size_t i = 0; i < shown; ++i)
        text += QLatin1String("\n\n") + FailureEntry(failures[i]);
    if (failures.size() > shown)
        text +=
            QStringLiteral("\n\n... und %1 weitere (siehe Details).").arg(failures.size() - shown);
    return text;
}

void RunJobs(const TBatchWindow& window)
{
    if (!EncoderFound)
        return;
    CurrentSettings = window.ReadSettings();
    std::vector<TRunFailure> failures;
    size_t reached = 0;
    {
        // Whatever happens from here on, the window comes back, unless the
        // program is ending.
        auto showAgain = qScopeGuard([&] {
            if (!EncoderRunsStopped())
                window.Show();
        });
        window.Hide();
        // A hidden window is no parent to place a box by.
        QWidget* parent = window.Window && window.Window->isVisible() ? window.Window : nullptr;
        failures = RunCourse(parent, window.QueryTags, window.QueryFirst, reached);
    }
    // A folder's cover goes with its files into an output folder elsewhere.
    CopyFolderCovers(Jobs, JobsDone(reached, failures));
    // A program that is ending has nobody left to tell.
    if (!EncoderRunsStopped())
        ShowFailureReport(window.Window, failures, CoversLeftOut(reached, failures),
                          window.UnreadFolders);
}
