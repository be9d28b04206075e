#include "jobs/BatchProgress.h"

#include <QtMath>
#include <algorithm>

TBatchProgress::TBatchProgress(size_t jobs) : m_jobs(jobs) {}

void TBatchProgress::SetSeconds(size_t job, double seconds)
{
    if (job < m_jobs.size())
        m_jobs[job].Seconds = std::max(0.0, seconds);
}

void TBatchProgress::Skip(size_t job)
{
    if (job < m_jobs.size() && m_jobs[job].Now == State::Waiting)
        m_jobs[job].Now = State::Skipped;
}

void TBatchProgress::Started(size_t job, double now)
{
    if (job >= m_jobs.size() || m_jobs[job].Now != State::Waiting)
        return;
    TEntry& e = m_jobs[job];
    e.Now = State::Running;
    e.StartedAt = now;
    e.StartOrder = m_starts++;
}

void TBatchProgress::Ended(size_t job, bool failed, double now)
{
    if (job >= m_jobs.size())
        return;
    TEntry& e = m_jobs[job];
    if (e.Now == State::Made || e.Now == State::Failed)
        return;
    // A job refused before its run never started: it took no time.
    if (e.Now != State::Running)
        e.StartedAt = now;
    e.Now = failed ? State::Failed : State::Made;
    e.EndedAt = now;
}

int TBatchProgress::Total() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [](const TEntry& e) { return e.Now != State::Skipped; }));
}

int TBatchProgress::Done() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TEntry& e) {
        return e.Now == State::Made || e.Now == State::Failed;
    }));
}

int TBatchProgress::Failed() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [](const TEntry& e) { return e.Now == State::Failed; }));
}

std::vector<size_t> TBatchProgress::Running() const
{
    std::vector<size_t> running;
    for (size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].Now == State::Running)
            running.push_back(i);
    std::sort(running.begin(), running.end(),
              [this](size_t a, size_t b) { return m_jobs[a].StartOrder < m_jobs[b].StartOrder; });
    return running;
}

double TBatchProgress::Unknown() const
{
    double known = 0;
    int count = 0;
    for (const TEntry& e : m_jobs)
        if (e.Now != State::Skipped && e.Seconds > 0) {
            known += e.Seconds;
            ++count;
        }
    return count ? known / count : 1.0;
}

double TBatchProgress::Pace(double unknown) const
{
    double source = 0, spent = 0;
    for (const TEntry& e : m_jobs)
        if (e.Now == State::Made) {
            source += e.Weight(unknown);
            spent += e.EndedAt - e.StartedAt;
        }
    return spent > 0 ? source / spent : 0;
}

double TBatchProgress::Share(double now) const
{
    const double unknown = Unknown();
    const double pace = Pace(unknown);
    double total = 0, done = 0;
    for (const TEntry& e : m_jobs) {
        if (e.Now == State::Skipped)
            continue;
        const double weight = e.Weight(unknown);
        total += weight;
        if (e.Now == State::Made || e.Now == State::Failed)
            done += weight;
        else if (e.Now == State::Running)
            // A run that takes longer than the pace says is never counted
            // as quite done.
            done += std::min(0.9 * weight, pace * std::max(0.0, now - e.StartedAt));
    }
    return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
}

std::optional<double> TBatchProgress::SecondsLeft(double now) const
{
    if (Over())
        return 0.0;
    const int ended = int(std::count_if(m_jobs.begin(), m_jobs.end(),
                                        [](const TEntry& e) { return e.Now == State::Made; }));
    if (ended < EndedForEstimate || now < SecondsForEstimate)
        return std::nullopt;
    // The pace of the whole batch so far, runs at once included.
    const double share = Share(now);
    if (share <= 0)
        return std::nullopt;
    return now * (1 - share) / share;
}

QString BatchCountText(int done, int total)
{
    return QStringLiteral("%1 von %2 Dateien").arg(done).arg(total);
}

QString TimeLeftText(double seconds)
{
    if (seconds < 55) {
        const int s = std::max(5, int(qCeil(seconds / 5)) * 5);
        return QStringLiteral("noch etwa %1 Sek.").arg(s);
    }
    const int minutes = std::max(1, qRound(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("noch etwa %1 Min.").arg(minutes);
    return QStringLiteral("noch etwa %1 Std. %2 Min.").arg(minutes / 60).arg(minutes % 60);
}

QString BatchSummaryText(int made, int failed)
{
    QString text = made == 1 ? QStringLiteral("1 Datei codiert")
                             : QStringLiteral("%1 Dateien codiert").arg(made);
    if (failed > 0)
        text += QStringLiteral(", %1 nicht codiert").arg(failed);
    return text;
}
