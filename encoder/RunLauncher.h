#pragma once

// A thread that starts a run made ready beforehand the moment a run of the
// slots has ended well: the next encoder is exec'ed without waiting for the
// event loop's thread to hear of the last one's end. Plain POSIX, no Qt.
// Not on Windows.

#include "encoder/StartedChild.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A run's processes: the encoder alone, or ferlo-decode piped into it.
struct TLaunchPlan
{
    bool Decoded = false;
    TSpawnRequest Decoder;
    TSpawnRequest Encoder;
};

struct TLaunchResult
{
    TStartedChild Decoder;
    TStartedChild Encoder;
    int DecoderError = 0; // SpawnChild's error numbers
    int EncoderError = 0;
    bool Watched = true; // by the launcher (see TRunLauncher::Prepare)
};

// Starts the plan's processes now, the decoder's output piped into the
// encoder's input; the pipe's ends stay with them alone.
TLaunchResult LaunchNow(const TLaunchPlan& plan);

class TRunLauncher
{
public:
    // Called on the launcher's thread once a plan has started.
    using TLaunched = std::function<void(uint64_t id, int slot, TLaunchResult result)>;
    // Called on the launcher's thread when a watched process has exited,
    // with its place among the run's; it is still to be reaped, by its
    // owner. The launcher looks at each exit first, and so it alone tells
    // of them.
    using TExited = std::function<void(size_t index)>;

    TRunLauncher();
    ~TRunLauncher();
    TRunLauncher(const TRunLauncher&) = delete;
    TRunLauncher& operator=(const TRunLauncher&) = delete;

    // The processes of a slot's run (pidfds, copied): once all have exited,
    // each with status 0, the plan made ready starts in that slot. A run
    // that ended otherwise (it may be tried again, decoded) leaves the plan
    // waiting.
    // false: not watched (out of fds), the owner watches them itself.
    bool Watch(int slot, const std::vector<int>& pidFds, TExited exited);
    // One plan at a time; a second replaces none and is refused (false).
    // The started run is watched too (its encoder first, then its decoder),
    // exited telling of its ends; launched says whether that watch failed.
    bool Prepare(uint64_t id, TLaunchPlan plan, TLaunched launched, TExited exited);
    // Takes the plan back unless it has started: true; false and the slot it
    // started in (launched is called or has been), or -1 for an id unknown.
    bool Withdraw(uint64_t id, int* slot);

private:
    struct TWatch
    {
        int Slot;
        std::vector<int> Fds;
        TExited Exited;
        size_t Ended = 0;
        bool Well = true;
    };
    void Loop();
    bool AddWatch(int slot, const std::vector<int>& fds, TExited exited);

    std::mutex m_lock;
    int m_epoll = -1;
    int m_wake = -1; // eventfd: stop
    bool m_stop = false;
    uint64_t m_planId = 0; // 0: none
    TLaunchPlan m_plan;
    TLaunched m_launched;
    TExited m_exited;
    uint64_t m_lastId = 0; // the last plan started, and where
    int m_lastSlot = -1;
    std::vector<std::shared_ptr<TWatch>> m_watches;
    std::thread m_thread;
};
