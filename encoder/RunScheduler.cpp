#include "encoder/RunScheduler.h"

#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <optional>

namespace {

// A file's name as the file system tells names apart.
QString FileKey(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString full = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    return full.toCaseFolded();
#else
    return full;
#endif
}

struct TJobFiles
{
    QString In;
    QString Out;

    explicit TJobFiles(const TJob& job) : In(FileKey(job.InFile)), Out(FileKey(job.OutFile)) {}

    bool CollidesWith(const TJobFiles& other) const
    {
        const auto same = [](const QString& a, const QString& b) { return !a.isEmpty() && a == b; };
        return same(Out, other.Out) || same(Out, other.In) || same(In, other.Out);
    }
};

} // namespace

struct TRunScheduler::TState
{
    struct TWaiting
    {
        size_t Order;
        TJob Job;
    };
    struct TRunning
    {
        size_t Order;
        int Slot;
        TJobFiles Files;
        bool Freed = false; // its processes over, its files still being done
    };

    // The next job, made ready to start the moment a run ends well, while
    // every slot is busy.
    struct TReady
    {
        size_t Order;
        TJobFiles Files;
        uint64_t Id;
        QString InFile;
    };

    int Slots = 1;
    size_t Added = 0;
    std::optional<TReady> Ready;
    std::deque<TWaiting> Waiting;
    std::vector<TRunning> Running;
    std::vector<std::pair<size_t, TRunFailure>> Failures;
    QEventLoop* Loop = nullptr; // the wait in progress, woken by every end
    TRunWatch Watch;
    bool Cancelled = false;
    QRect ConsoleArea;

    int FreeSlot() const
    {
        for (int slot = 0;; ++slot)
            if (std::none_of(Running.begin(), Running.end(),
                             [slot](const TRunning& r) { return !r.Freed && r.Slot == slot; }))
                return slot;
    }

    // The runs that hold a slot; those whose files are being done still
    // count for the files they write.
    int Busy() const
    {
        return int(std::count_if(Running.begin(), Running.end(),
                                 [](const TRunning& r) { return !r.Freed; }));
    }

    // The job made ready runs in a slot now.
    void Place(size_t order, int slot)
    {
        if (!Ready || Ready->Order != order)
            return; // placed already
        Running.push_back(TRunning{order, slot, Ready->Files});
        Ready.reset();
        if (Watch.Started)
            Watch.Started(order);
    }

    void StartWaiting(const std::shared_ptr<TState>& self)
    {
        if (EncoderRunsStopped()) {
            Waiting.clear();
            Ready.reset(); // dropped with the runs made ready
        }
        // The job made ready comes first: it may have started by itself.
        if (Ready && Busy() < Slots) {
            const int slot = StartPreparedJob(Ready->Id, FreeSlot());
            if (slot >= 0)
                Place(Ready->Order, slot);
            else
                Ready.reset();
        }
        while (!Ready && !Waiting.empty() && Busy() < Slots) {
            const TJobFiles files(Waiting.front().Job);
            // In list order: a job that must wait holds back those after it.
            if (std::any_of(Running.begin(), Running.end(),
                            [&](const TRunning& r) { return files.CollidesWith(r.Files); }))
                return;
            const TWaiting next = std::move(Waiting.front());
            Waiting.pop_front();
            const int slot = FreeSlot();
            const size_t order = next.Order;
            const bool started = StartEncodeJob(
                next.Job, TRunSlot{slot, Slots, ConsoleArea},
                [self, order](const std::optional<TRunFailure>& failure) {
                    self->Ended(self, order, failure);
                },
                [self, order] { self->Freed(self, order); });
            if (started) {
                Running.push_back(TRunning{order, slot, files});
                if (Watch.Started)
                    Watch.Started(order);
            }
        }
        // Every slot busy: the next job is made ready, where it writes and
        // reads nothing that a run going on does.
        if (!Ready && !Waiting.empty() && Busy() >= Slots && !EncoderRunsStopped()) {
            const TJobFiles files(Waiting.front().Job);
            if (std::any_of(Running.begin(), Running.end(),
                            [&](const TRunning& r) { return files.CollidesWith(r.Files); }))
                return;
            const size_t order = Waiting.front().Order;
            const uint64_t id = PrepareEncodeJob(
                Waiting.front().Job, TRunSlot{-1, Slots, ConsoleArea},
                [self, order](const std::optional<TRunFailure>& failure) {
                    self->Ended(self, order, failure);
                },
                [self, order] { self->Freed(self, order); },
                [self, order](int slot) {
                    self->Place(order, slot);
                    self->StartWaiting(self);
                    if (self->Loop)
                        self->Loop->quit();
                });
            if (id != 0) {
                Ready = TReady{order, files, id, Waiting.front().Job.InFile};
                Waiting.pop_front();
            }
        }
    }

    void Freed(const std::shared_ptr<TState>& self, size_t order)
    {
        for (TRunning& r : Running)
            if (r.Order == order)
                r.Freed = true;
        StartWaiting(self);
        if (Loop)
            Loop->quit();
    }

    void Ended(const std::shared_ptr<TState>& self, size_t order,
               const std::optional<TRunFailure>& failure)
    {
        Running.erase(std::remove_if(Running.begin(), Running.end(),
                                     [order](const TRunning& r) { return r.Order == order; }),
                      Running.end());
        if (failure)
            Failures.emplace_back(order, *failure);
        if (Watch.Ended)
            Watch.Ended(order, failure);
        StartWaiting(self);
        if (Loop)
            Loop->quit();
    }

    template <typename Done> void WaitUntil(Done done)
    {
        while (!done()) {
            QEventLoop loop;
            QEventLoop* outer = Loop;
            Loop = &loop;
            loop.exec();
            Loop = outer;
        }
    }
};

TRunScheduler::TRunScheduler(int slotCount) : m_state(std::make_shared<TState>())
{
    m_state->Slots = std::max(1, slotCount);
}

void TRunScheduler::Add(const TJob& job)
{
    if (EncoderRunsStopped() || m_state->Cancelled)
        return;
    m_state->Waiting.push_back(TState::TWaiting{m_state->Added++, job});
    m_state->StartWaiting(m_state);
}

void TRunScheduler::WaitForRoom()
{
    TState& s = *m_state;
    s.WaitUntil([&s] {
        return EncoderRunsStopped() || s.Cancelled ||
               (s.Waiting.empty() && !s.Ready && s.Busy() < s.Slots);
    });
}

void TRunScheduler::WaitForTurn()
{
    TState& s = *m_state;
    s.WaitUntil([&s] {
        return EncoderRunsStopped() || s.Cancelled ||
               (s.Waiting.empty() && (s.Busy() < s.Slots || (!s.Ready && PreparesRuns())));
    });
}

void TRunScheduler::WaitAll()
{
    TState& s = *m_state;
    s.WaitUntil([&s] {
        return s.Running.empty() && ((s.Waiting.empty() && !s.Ready) || EncoderRunsStopped());
    });
}

void TRunScheduler::SetConsoleArea(const QRect& area)
{
    m_state->ConsoleArea = area;
}

void TRunScheduler::Watch(TRunWatch watch)
{
    m_state->Watch = std::move(watch);
}

void TRunScheduler::CancelAll()
{
    TState& s = *m_state;
    if (s.Cancelled)
        return;
    s.Cancelled = true;
    // The job made ready goes as one that waits, unless it has started.
    if (s.Ready) {
        const TState::TReady ready = *s.Ready;
        const int slot = DropPreparedJob(ready.Id);
        if (slot >= 0) {
            s.Place(ready.Order, slot);
        } else {
            s.Ready.reset();
            const TRunFailure failure{ready.InFile, NotStartedRunText(), false};
            s.Failures.emplace_back(ready.Order, failure);
            if (s.Watch.Ended)
                s.Watch.Ended(ready.Order, failure);
        }
    }
    std::deque<TState::TWaiting> waiting;
    waiting.swap(s.Waiting);
    for (const TState::TWaiting& w : waiting) {
        if (!w.Job.DoIt)
            continue;
        const TRunFailure failure{w.Job.InFile, NotStartedRunText(), false};
        s.Failures.emplace_back(w.Order, failure);
        if (s.Watch.Ended)
            s.Watch.Ended(w.Order, failure);
    }
    CancelEncoderRuns();
    if (s.Loop)
        s.Loop->quit();
}

bool TRunScheduler::Cancelled() const
{
    return m_state->Cancelled;
}

std::vector<TRunFailure> TRunScheduler::Failures() const
{
    std::vector<std::pair<size_t, TRunFailure>> sorted = m_state->Failures;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TRunFailure> failures;
    for (auto& [order, failure] : sorted)
        failures.push_back(std::move(failure));
    return failures;
}

int TRunScheduler::Running() const
{
    return int(m_state->Running.size());
}
