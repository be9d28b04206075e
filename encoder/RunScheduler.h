#pragma once

#include "encoder/EncoderProcess.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a batch's window hears of the runs: a job (by its place among those
// added) started, or ended with its failure, if any.
struct TRunWatch
{
    std::function<void(size_t job)> Started;
    std::function<void(size_t job, const std::optional<TRunFailure>& failure)> Ended;
};

// Runs jobs with at most slotCount encoder runs at once. Jobs start in the
// order they were added, each as soon as a run has ended and none of the
// running ones writes a file it reads or writes (or reads the file it
// writes). The failures come back in the order of the jobs.
class TRunScheduler
{
public:
    explicit TRunScheduler(int slotCount);

    // Takes a copy of the job; it starts now or once there is room.
    void Add(const TJob& job);
    // Turns the event loop until a job added now would start at once, or
    // the runs are stopped (those running may still go on).
    void WaitForRoom();
    // The same, or until a job added now would be made ready to start the
    // moment a run ends (its source's tags read then, one job ahead).
    void WaitForTurn();
    // Turns the event loop until every job added has had its run, or the
    // runs are stopped and the running ones have ended.
    void WaitAll();

    // Where the consoles go (logical pixels); empty: the whole screen.
    void SetConsoleArea(const QRect& area);
    // Told of every start and end from now on.
    void Watch(TRunWatch watch);
    // Ends every run as a closed console ends its own, starts no job that
    // waits (each a failure of its own) and takes none added later. The
    // waits return once the running ones have ended.
    void CancelAll();
    bool Cancelled() const;

    std::vector<TRunFailure> Failures() const;
    int Running() const;

private:
    struct TState;
    // Shared with the runs' ends, which may come after this object is gone.
    std::shared_ptr<TState> m_state;
};
