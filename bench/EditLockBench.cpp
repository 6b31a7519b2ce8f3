// How long each kind of slot edit and a state restore keep the processor lock: an observer
// thread try-locks in a loop and records every stretch during which it could not get it,
// which is what a host block starting in that stretch would meet.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PluginProcessor.h"
#include "../tests/processor/ProcessorTestSeam.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Busy-polls from a thread of its own. That matters because juce::CriticalSection is re-entrant: a
// try on the editing thread would succeed in the middle of an edit.
class HoldObserver
{
public:
    explicit HoldObserver (juce::CriticalSection& l) : lock (l), thread ([this] { run(); }) {}

    ~HoldObserver()
    {
        // Cleared before the join, which would otherwise wait forever on the loop in run().
        running = false;
        thread.join();
    }

    // Longest and total time the lock was held by others, in microseconds, since the last call.
    std::pair<double, double> take()
    {
        // A stretch is added once the lock is free again, so one still open at this call counts in
        // a later one.
        const std::lock_guard<std::mutex> guard (mutex);
        const auto result = std::make_pair (longest, total);
        longest = total = 0.0;
        return result;
    }

private:
    // A stretch runs from the first failed try to the next successful one. Tries failing at 10 and
    // 13 us and succeeding at 15 us record 5 us; holds with no successful try between them merge
    // into one.
    void run()
    {
        std::optional<Clock::time_point> heldSince;
        while (running.load (std::memory_order_relaxed))
        {
            const auto now = Clock::now();
            if (lock.tryEnter())
            {
                // Released at once, so that the observer itself hardly delays the edits it
                // watches.
                lock.exit();
                if (heldSince)
                {
                    const double us = std::chrono::duration<double, std::micro> (now - *heldSince).count();
                    const std::lock_guard<std::mutex> guard (mutex);
                    longest = std::max (longest, us);
                    total += us;
                    heldSince.reset();
                }
            }
            else if (! heldSince)
            {
                heldSince = now;
            }
        }
    }

    juce::CriticalSection& lock;
    std::atomic<bool> running { true };
    std::mutex mutex;
    double longest = 0.0, total = 0.0;
    // Declared last: the thread starts in the constructor and uses every member above, which must
    // be initialised by then.
    std::thread thread;
};

// Runs `edit` once per iteration with a running count from 0, on one processor set up once, so
// each edit meets the state the previous one left.
void measure (benchmark::State& state, const std::function<void (MultibandFXProcessor&, int)>& edit)
{
    MultibandFXProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p.slotEditing().setFxType (b, s, 1 + (b * 4 + s) % 15);
    p.modulation().toggleAssignment ("wfMix0_0", 1);
    p.modulation().toggleAssignment ("dlyMix1_1", 2);

    // Created after the set-up, whose holds are not wanted, and destroyed before `p`, so the
    // thread has ended before the lock goes.
    HoldObserver observer (ProcessorTestSeam::lock (p));
    observer.take();
    double longest = 0.0, total = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        edit (p, n++);
        const auto [l, t] = observer.take();
        longest = std::max (longest, l);
        total += t;
    }
    state.counters["longest_hold_us"] = longest;
    // The max keeps the division defined when no iteration ran.
    state.counters["mean_hold_per_edit_us"] = total / std::max (1, n);
}

void setType (benchmark::State& state)
{
    // 3 and 4 share no factor, so twelve edits in a row visit all twelve slots; n = 16 gives band
    // 1, slot 0, type 2.
    measure (state, [] (MultibandFXProcessor& p, int n) { p.slotEditing().setFxType (n % 3, n % 4, 1 + n % 15); });
}

void swapSlots (benchmark::State& state)
{
    // The two bands always differ: n = 0 swaps slot 0 of band 0 with slot 2 of band 1.
    measure (state, [] (MultibandFXProcessor& p, int n) { p.slotEditing().swapFxSlots (n % 3, n % 4, (n + 1) % 3, (n + 2) % 4); });
}

void resetAll (benchmark::State& state)
{
    measure (state, [] (MultibandFXProcessor& p, int) { p.stateAccess().resetAllParams(); });
}

// The document's types are shifted by five from those in measure(): slot 0 of band 0 holds 6
// instead of 1, so the first restore changes every slot.
void restore (benchmark::State& state)
{
    juce::MemoryBlock document;
    {
        MultibandFXProcessor source;
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
                source.slotEditing().setFxType (b, s, 1 + (b * 4 + s + 5) % 15);
        source.getStateInformation (document);
    }
    measure (state, [&document] (MultibandFXProcessor& p, int) {
        p.setStateInformation (document.getData(), (int) document.getSize());
    });
}
} // namespace

BENCHMARK (setType)->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (swapSlots)->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (resetAll)->Unit (benchmark::kMicrosecond)->Iterations (20);
BENCHMARK (restore)->Unit (benchmark::kMicrosecond)->Iterations (20);
