#include "jobs/BatchRun.h"

#include "core/ParallelRuns.h"
#include "core/RunScheduler.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "jobs/OverwriteQuestion.h"

#include <QMessageBox>
#include <QScopeGuard>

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

void ShowFailureReport(QWidget* parent, const std::vector<TRunFailure>& failures)
{
    if (failures.empty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ferlo"), FailureReportText(failures),
                    QMessageBox::Ok, parent);
    if (failures.size() > ReportedInText) {
        QStringList all;
        for (const TRunFailure& f : failures)
            all << FailureEntry(f);
        box.setDetailedText(all.join(QLatin1String("\n")));
    }
    box.exec();
}

std::vector<TRunFailure> RunCourse(QWidget* parent, bool queryTags, bool queryFirst)
{
    // Outputs already there are asked about once, before the first run.
    if (!queryTags || queryFirst)
        return (!queryTags || QueryAllJobs()) && ConfirmOverwrites(parent, Jobs, 0, Jobs.size())
                   ? EncodeAllJobs()
                   : std::vector<TRunFailure>();
    // Dialog and run alternate: the next dialog comes up as soon as a run
    // could start, while the earlier runs go on. A cancel starts nothing
    // more; runs made or running stay.
    TRunScheduler runs(RunSlotsOf(ParallelRuns));
    for (size_t i = 0; i < Jobs.size() && !EncoderRunsStopped(); ++i) {
        runs.WaitForRoom();
        if (EncoderRunsStopped() || !QueryJob(int(i)) || !ConfirmOverwrites(parent, Jobs, i, i + 1))
            break;
        runs.Add(Jobs[i]);
    }
    runs.WaitAll();
    return runs.Failures();
}

} // namespace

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
        failures = RunCourse(parent, window.QueryTags, window.QueryFirst);
    }
    // A program that is ending has nobody left to tell.
    if (!EncoderRunsStopped())
        ShowFailureReport(window.Window, failures);
}
