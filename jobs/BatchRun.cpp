#include "jobs/BatchRun.h"

#include "desktop/TaskbarProgress.h"
#include "encoder/ParallelRuns.h"
#include "encoder/RunScheduler.h"
#include "jobs/BatchWindow.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "jobs/OutputPath.h"
#include "jobs/OverwriteQuestion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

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

// How long none of Ferlo's windows was active while the batch ran.
class TAwayClock
{
public:
    TAwayClock()
    {
        if (!ActiveNow())
            m_away.start();
        m_watch = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                   [this](Qt::ApplicationState state) {
                                       if (state == Qt::ApplicationActive) {
                                           if (m_away.isValid())
                                               m_awayMs += m_away.elapsed();
                                           m_away.invalidate();
                                       } else if (!m_away.isValid()) {
                                           m_away.start();
                                       }
                                   });
    }
    ~TAwayClock() { QObject::disconnect(m_watch); }

    static bool ActiveNow() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    double AwaySeconds() const
    {
        return (m_awayMs + (m_away.isValid() ? m_away.elapsed() : 0)) / 1000.0;
    }

private:
    QElapsedTimer m_away;
    qint64 m_awayMs = 0;
    QMetaObject::Connection m_watch;
};

// reached: how many jobs, from the first, the course went through. progress:
// the batch's window, where there is one.
std::vector<TRunFailure> RunCourse(QWidget* parent, bool queryTags, bool queryFirst,
                                   size_t& reached, TBatchProgressWindow* progress)
{
    reached = Jobs.size();
    TRunScheduler runs(RunSlotsOf(ParallelRuns));
    if (progress) {
        runs.Watch(TRunWatch{[progress](size_t job) { progress->Started(job); },
                             [progress](size_t job, const std::optional<TRunFailure>& failure) {
                                 progress->Ended(job, failure);
                             }});
        progress->CancelAll = [&runs] { runs.CancelAll(); };
    }
    const auto begin = [&] {
        if (progress && !progress->isVisible()) {
            progress->Begin();
            runs.SetConsoleArea(progress->ConsoleArea());
        }
    };
    const auto skipSwitchedOff = [&](size_t first, size_t end) {
        for (size_t i = first; progress && i < end && i < Jobs.size(); ++i)
            if (!Jobs[i].DoIt)
                progress->Skip(i);
    };
    // "Alle abbrechen" before job `from` was handed to the runs: it and
    // those after it are not encoded either.
    const auto notStarted = [&](size_t from, std::vector<TRunFailure>& failures) {
        for (size_t j = from; j < Jobs.size(); ++j)
            if (Jobs[j].DoIt) {
                failures.push_back(TRunFailure{Jobs[j].InFile, NotStartedRunText(), false});
                if (progress)
                    progress->Ended(j, failures.back());
            }
    };
    // Outputs already there are asked about once, before the first run.
    if (!queryTags || queryFirst) {
        if ((!queryTags || QueryAllJobs()) && ConfirmOverwrites(parent, Jobs, 0, Jobs.size())) {
            skipSwitchedOff(0, Jobs.size());
            begin();
            // Each job is handed over when a run could take it, its source's
            // tags read then, not all before the first run. A copy each:
            // the list may be rebuilt while the runs' event loop spins.
            size_t i = 0;
            for (; i < size_t(std::max(JobCount, 0)) && i < Jobs.size() && !EncoderRunsStopped();
                 ++i) {
                runs.WaitForTurn();
                if (EncoderRunsStopped() || runs.Cancelled())
                    break;
                if (Jobs[i].DoIt)
                    TakeSourceTags(Jobs[i]);
                runs.Add(Jobs[i]);
            }
            runs.WaitAll();
            std::vector<TRunFailure> failures = runs.Failures();
            if (runs.Cancelled())
                notStarted(i, failures);
            return failures;
        }
        reached = 0;
        return {};
    }
    // Dialog and run alternate: the next dialog comes up as soon as a run
    // could start, while the earlier runs go on. A cancel starts nothing
    // more; runs made or running stay.
    size_t i = 0;
    for (; i < Jobs.size() && !EncoderRunsStopped() && !runs.Cancelled(); ++i) {
        runs.WaitForRoom();
        if (EncoderRunsStopped() || runs.Cancelled())
            break;
        if (!QueryJob(int(i)) || !ConfirmOverwrites(parent, Jobs, i, i + 1)) {
            reached = i;
            for (size_t j = i; progress && j < Jobs.size(); ++j)
                progress->Skip(j);
            break;
        }
        skipSwitchedOff(i, i + 1);
        begin();
        runs.Add(Jobs[i]);
    }
    runs.WaitAll();
    std::vector<TRunFailure> failures = runs.Failures();
    // "Alle abbrechen" between two dialogs: the jobs not asked about yet
    // are not encoded either.
    if (runs.Cancelled()) {
        reached = i;
        notStarted(i, failures);
    }
    return failures;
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

double BatchNoticeSeconds = 20;

void RunJobs(const TBatchWindow& window)
{
    if (!EncoderFound)
        return;
    CurrentSettings = window.ReadSettings();
    std::vector<TRunFailure> failures;
    size_t reached = 0;
    const TAwayClock away;
    TBatchProgressWindow* progress = nullptr;
    if (Jobs.size() > 1) {
        QStringList sources;
        for (const TJob& job : Jobs)
            sources << job.InFile;
        progress = &TBatchProgressWindow::ForBatch(sources);
    }
    // Whether someone looked elsewhere all along is judged before the window
    // comes back: on Windows its showing makes Ferlo active at once.
    bool wasAway = false;
    {
        // Whatever happens from here on, the window comes back, unless the
        // program is ending.
        auto showAgain = qScopeGuard([&] {
            if (progress)
                progress->Finish();
            wasAway = !TAwayClock::ActiveNow() && away.AwaySeconds() >= BatchNoticeSeconds;
            if (!EncoderRunsStopped())
                window.Show();
        });
        window.Hide();
        // A hidden window is no parent to place a box by.
        QWidget* parent = window.Window && window.Window->isVisible() ? window.Window : nullptr;
        failures = RunCourse(parent, window.QueryTags, window.QueryFirst, reached, progress);
    }
    // A folder's cover goes with its files into an output folder elsewhere.
    CopyFolderCovers(Jobs, JobsDone(reached, failures));
    // A program that is ending has nobody left to tell.
    if (EncoderRunsStopped())
        return;
    const bool shown = progress && progress->Seconds() > 0;
    // Someone who looked elsewhere meanwhile hears of the end.
    int made = 0;
    for (size_t i = 0; i < reached && i < Jobs.size(); ++i)
        if (Jobs[i].DoIt &&
            std::none_of(failures.begin(), failures.end(),
                         [&](const TRunFailure& f) { return f.InFile == Jobs[i].InFile; }))
            ++made;
    const int failed = int(failures.size());
    if (made + failed > 0 && wasAway) {
        QPointer<QWidget> main = window.Window;
        ShowDesktopNotice(BatchSummaryText(made, failed), [main] {
            QWidget* report = QApplication::activeModalWidget();
            if (QWidget* w = report ? report : main.data()) {
                w->show();
                w->raise();
                w->activateWindow();
            }
        });
        if (shown)
            FlashTaskbarButton(window.Window);
    }
    ShowFailureReport(window.Window, failures, CoversLeftOut(reached, failures),
                      window.UnreadFolders);
}
