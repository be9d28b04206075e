#pragma once

#include <QString>
#include <optional>
#include <vector>

// How far a batch of runs has come, counted without a clock of its own: the
// caller says the time (seconds since the batch began) with each event and
// question. Each job weighs as long as its source plays, so the share done
// follows the work rather than the count; a job whose length is not known
// weighs as much as the known ones on average (1 when none is known).
class TBatchProgress
{
public:
    explicit TBatchProgress(size_t jobs = 0);

    void SetSeconds(size_t job, double seconds); // 0: not known
    void Skip(size_t job);                       // not part of the batch after all
    void Started(size_t job, double now);
    void Ended(size_t job, bool failed, double now);

    int Total() const;  // the jobs of the batch
    int Done() const;   // those ended, made or not
    int Failed() const; // those ended without their file
    bool Over() const { return Done() == Total(); }
    std::vector<size_t> Running() const; // in the order they started

    // The share done, 0 to 1: the jobs ended, and of the running ones what
    // their time so far at the pace of the ended ones would have made.
    double Share(double now) const;
    // The time left once the estimate is steady (a few runs ended, a few
    // seconds gone), else nothing.
    std::optional<double> SecondsLeft(double now) const;

    // Runs that must have ended before there is an estimate.
    static constexpr int EndedForEstimate = 2;
    static constexpr double SecondsForEstimate = 3;

private:
    enum class State
    {
        Waiting,
        Running,
        Made,
        Failed,
        Skipped
    };
    struct TEntry
    {
        double Seconds = 0;
        State Now = State::Waiting;
        double StartedAt = 0;
        double EndedAt = 0;
        size_t StartOrder = 0;

        double Weight(double unknown) const { return Seconds > 0 ? Seconds : unknown; }
    };

    // What a job of unknown length weighs.
    double Unknown() const;
    // Seconds of source per second of run, from the runs that made their
    // file; 0 while none has.
    double Pace(double unknown) const;

    std::vector<TEntry> m_jobs;
    size_t m_starts = 0;
};

// "37 von 200 Dateien"
QString BatchCountText(int done, int total);
// "noch etwa 3 Min."
QString TimeLeftText(double seconds);
// The end of a batch in a line: "200 Dateien codiert, 2 nicht codiert".
QString BatchSummaryText(int made, int failed);
