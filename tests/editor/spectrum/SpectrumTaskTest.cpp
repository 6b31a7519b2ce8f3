#include "editor/EditorFixture.h"

#include <cmath>
#include <cstdint>

#include "editor/spectrum/SpectrumProbes.h"
#include "editor/spectrum/SpectrumTask.h"
#include "processor/ProcessorTestSeam.h"

using namespace editor_test;

namespace
{
// Writes a sine into a processor's ring as its block loop does: samples first, then the count.
void writeSine (MultibandFXProcessor& p, double hz, double rate, int n, long long& t)
{
    const auto w = p.scopeFeed().written();
    for (int i = 0; i < n; ++i)
        ProcessorTestSeam::scopeRing (p)[(w + (std::uint32_t) i) & 4095u] = (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) t++ / rate);
    ProcessorTestSeam::scopeWritten (p).store (w + (std::uint32_t) n);
}

int peakBin (const std::array<float, SpectrumTask::numBins>& levels)
{
    return (int) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
}

// The threads this process runs under the task's name.
int scopeThreads()
{
    int n = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == SpectrumTask::threadName)
            ++n;
    return n;
}
} // namespace

class SpectrumTaskTest : public EditorFixture
{
};

// The running thread hands over the spectrum of a sine on the centre of bin 43 (43 x 48000 / 2048
// = 1007.8 Hz) with its peak in that bin, and the rate the ring was written at. The test writes
// about as fast as audio comes (5 ms a pump), so the ring never laps the task.
TEST_F (SpectrumTaskTest, HandsOverASinesSpectrumWithItsPeakWherePhysicsPutsIt)
{
    constexpr double rate = 48000.0, hz = 43.0 * rate / 2048.0;
    ProcessorTestSeam::scopeRate (*processor).store ((float) rate);
    SpectrumTask task { processor->scopeFeed() };
    task.start();

    long long t = 0;
    SpectrumTask::Spectrum got;
    ASSERT_TRUE (pumpUntil ([&] {
        writeSine (*processor, hz, rate, 240, t);
        SpectrumTask::Spectrum latest;
        if (task.take (latest))
            got = latest;
        return got.levels[43] > 0.3f;
    }));
    EXPECT_TRUE (task.stop());

    EXPECT_EQ (peakBin (got.levels), 43);
    EXPECT_EQ (got.rate, 48000.0f);
    // A Hann window keeps the sine's energy within a few bins of its frequency.
    for (int far : { 20, 30, 56, 70, 400 })
        EXPECT_LT (got.levels[(size_t) far], 0.5f * got.levels[43]) << "bin " << far;
}

TEST_F (SpectrumTaskTest, TakeGivesOnlyWhatIsNewAndTheNewest)
{
    SpectrumTask task { processor->scopeFeed() };
    SpectrumTask::Spectrum got;
    EXPECT_FALSE (task.take (got));

    SpectrumTaskProbe::setLevel (task, 7, 0.5f);
    task.analyse();   // no audio: the level decays by 0.9
    task.analyse();
    ASSERT_TRUE (task.take (got));
    EXPECT_FLOAT_EQ (got.levels[7], 0.5f * 0.9f * 0.9f);
    EXPECT_FALSE (task.take (got));
}

// Waiting for the next step would take a minute here: stopping wakes the thread instead, and it
// ends by itself long before the stop's guard would have to end it.
TEST_F (SpectrumTaskTest, StopsWithoutWaitingForItsNextStep)
{
    SpectrumTask task { processor->scopeFeed(), 60000 };
    task.start();
    SpectrumTask::Spectrum got;
    ASSERT_TRUE (pumpUntil ([&] { return task.take (got); }));   // the first step ran; now it waits
    EXPECT_TRUE (task.isRunning());
    EXPECT_TRUE (task.stop());
    EXPECT_FALSE (task.isRunning());
    EXPECT_TRUE (task.stop());   // again: harmless
}

// Every editor analyses its own processor's output on a thread of its own, gone when it closes.
TEST_F (SpectrumTaskTest, EachEditorHasItsOwnTaskAndClosingEndsIt)
{
    const int before = scopeThreads();
    auto other = std::make_unique<MultibandFXProcessor>();
    other->prepareToPlay (48000.0, 512);

    auto& ed = openEditor();
    std::unique_ptr<MultibandFXEditor> second (dynamic_cast<MultibandFXEditor*> (other->createEditor()));
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return scopeThreads() == before + 2; }));

    // The centres of bins 43 and 171 at 48 kHz, one in each.
    long long t1 = 0, t2 = 0;
    EXPECT_TRUE (pumpUntil ([&] {
        writeSine (*processor, 43.0 * 48000.0 / 2048.0, 48000.0, 240, t1);
        writeSine (*other, 171.0 * 48000.0 / 2048.0, 48000.0, 240, t2);
        return EqDisplayProbe::shown (ed.eqDisplay, 43) > 0.3f && EqDisplayProbe::shown (second->eqDisplay, 171) > 0.3f;
    }));
    EXPECT_LT (EqDisplayProbe::shown (ed.eqDisplay, 171), 0.1f);
    EXPECT_LT (EqDisplayProbe::shown (second->eqDisplay, 43), 0.1f);

    second.reset();
    EXPECT_EQ (scopeThreads(), before + 1);
    editor.reset();
    EXPECT_EQ (scopeThreads(), before);
}

TEST_F (SpectrumTaskTest, RingReading)
{
    struct Row
    {
        const char* what;
        std::uint32_t read, written;
        std::uint32_t firstTaken, taken;   // where reading starts and how many samples it takes
    };
    const std::uint32_t nearTop = 0xffffffffu - 999u;
    const Row rows[] = {
        { "equal", 5000, 5000, 5000, 0 },
        { "write ahead by less than the ring", 7000, 7000 + 1500, 7000, 1500 },
        { "write ahead by two frames and a bit", 100, 100 + 4100, 100 + 4100 - 4096, 4096 },
        { "write ahead by far more than the ring", 12, 12 + 100000, 12 + 100000 - 4096, 4096 },
        { "both below 2^32, write wrapped past 0", nearTop, nearTop + 3000u, nearTop, 3000 },
        { "read below 2^32, write far past 0", nearTop, nearTop + 9000u, nearTop + 9000u - 4096u, 4096 },
    };

    // Each ring entry tells where it lies.
    for (int i = 0; i < 4096; ++i)
        ProcessorTestSeam::scopeRing (*processor)[i] = (float) (i + 1);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SpectrumTask task { processor->scopeFeed() };
        SpectrumTaskProbe::setLevel (task, 3, 0.5f);
        SpectrumTaskProbe::readCount (task) = row.read;
        ProcessorTestSeam::scopeWritten (*processor).store (row.written);

        task.analyse();
        SpectrumTask::Spectrum got;
        ASSERT_TRUE (task.take (got));

        if (row.taken == 0)
        {
            EXPECT_EQ (SpectrumTaskProbe::readCount (task), row.read);
            EXPECT_FLOAT_EQ (got.levels[3], 0.45f);
            EXPECT_EQ (SpectrumTaskProbe::fifoIndex (task), 0);
            continue;
        }

        EXPECT_EQ (SpectrumTaskProbe::readCount (task), row.firstTaken + row.taken);
        EXPECT_EQ (SpectrumTaskProbe::fifoIndex (task), (int) (row.taken % 2048u));
        // The newest samples, at most a frame of them, lie in the fifo in order.
        const std::uint32_t from = row.taken > 2048u ? row.taken - 2048u : 0u;
        for (std::uint32_t i = from; i < row.taken; ++i)
            ASSERT_EQ (SpectrumTaskProbe::fifo (task, i % 2048u), (float) (((row.firstTaken + i) & 4095u) + 1u)) << "sample " << i;
    }
}
