/*
 * Runs audio through the whole processor and checks both what comes out and, through
 * ProcessorTestSeam, the state left behind. Most tests follow one path: prepare a processor, set
 * parameters or effects, render a tone or noise, then measure after the first part has been
 * skipped so that filters and gains have settled. Others check rules of the audio callback: the
 * same samples for every host block size, no waiting for the lock, no allocation, and finite
 * output after bad input. Many expected numbers rest on 48 kHz and on the 64-sample sub-block.
 */
#include <thread>

#include "ProcessorFixture.h"
#include "support/AllocationCounter.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
constexpr double sr = 48000.0;

// Level from sample index from to the end; the callers use it to leave out the settling time at
// the start.
double rmsDb (const std::vector<float>& v, size_t from) { return toDb (rms (v, from)); }
} // namespace

TEST (ProcessBlock, EmptyDefaultPluginIsTransparentAcrossTheBand)
{
    // 500 and 3000 Hz are the default crossover frequencies, where two bands overlap and a fault
    // in their sum would show most. Half of each second-long half, 12000 samples, is skipped
    // before measuring.
    for (const float freq : { 40.0f, 220.0f, 500.0f, 1000.0f, 3000.0f, 8000.0f, 16000.0f })
    {
        auto p = makePrepared (sr);
        const auto in = sine (freq, (float) sr, 24000, 0.1f);   // -20 dBFS
        const auto out = render (*p, in);
        EXPECT_NEAR (rmsDb (out.left, 12000) - rmsDb (in, 12000), 0.0, 0.05) << freq << " Hz";
        EXPECT_NEAR (rmsDb (out.right, 12000) - rmsDb (in, 12000), 0.0, 0.05) << freq << " Hz";
    }
}

TEST (ProcessBlock, LimiterHoldsPeaksAndNeverExceedsFullScale)
{
    auto p = makePrepared (sr);
    setParam (*p, "volume", 6.0f);
    const auto in = sine (200.0f, (float) sr, 24000, 1.5f);
    const auto out = render (*p, in);
    // 0.8912509 is 10^(-1/20), a ceiling of -1 dB. The lower bound matters too: without it, an
    // output that is merely too quiet would pass.
    EXPECT_LE (peak (out.left), 0.8912509f + 1.0e-5f);
    EXPECT_GT (peak (out.left), 0.85f);
}

TEST (ProcessBlock, SoloAndMuteSelectTheAudibleBands)
{
    struct Case { const char* what; std::vector<std::pair<const char*, float>> settings; bool audible[3]; };
    // The cases spell out the rule: without a solo, the bands that are not muted sound; with one,
    // only soloed bands do; and a mute wins over a solo on the same band.
    const Case cases[] = {
        { "default", {}, { true, true, true } },
        { "mute mids", { { "bandMute1", 1 } }, { true, false, true } },
        { "solo mids", { { "bandSolo1", 1 } }, { false, true, false } },
        { "solo lows and highs", { { "bandSolo0", 1 }, { "bandSolo2", 1 } }, { true, false, true } },
        { "muting the soloed band silences all", { { "bandSolo1", 1 }, { "bandMute1", 1 } }, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        auto p = makePrepared (sr);
        for (const auto& [id, v] : c.settings)
            setParam (*p, id, v);

        // The band gain falls at 0.005 per sample: after 64 samples it has lost 1 - 0.995^64.
        render (*p, noise (64, 0.1f));
        // 0.995^64 is about 0.726, so a gain that jumped straight to 0 would fail here, as would
        // one that had not begun to move.
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR (ProcessorTestSeam::bands (*p)[(size_t) b].gain, c.audible[b] ? 1.0f : std::pow (0.995f, 64.0f), 1.0e-3f) << c.what;

        const auto out = render (*p, noise (24000, 0.1f));
        for (int b = 0; b < 3; ++b)
        {
            const float gain = ProcessorTestSeam::bands (*p)[(size_t) b].gain;
            // The fall is a constant factor per sample and needs about 1840 samples to get below
            // 0.0001, well within the 24000 just rendered.
            EXPECT_TRUE (c.audible[b] ? std::abs (gain - 1.0f) < 1.0e-6f : gain <= 0.0001f) << c.what << " band " << b << " gain " << gain;
        }

        const bool none = ! c.audible[0] && ! c.audible[1] && ! c.audible[2];
        // Noise fills all three bands, so the output has a plain expected value only when none is
        // audible. The first 12000 samples still contain the fade.
        if (none)
        {
            EXPECT_LT (peak (std::vector<float> (out.left.begin() + 12000, out.left.end())), 1.0e-6f) << c.what;
        }
    }

    // A soloed mid band passes its own tone (its filters take a little at 1.2 kHz).
    auto p = makePrepared (sr);
    // 1200 Hz lies between the default crossovers at 500 and 3000 Hz.
    setParam (*p, "bandSolo1", 1.0f);
    const auto in = sine (1200.0f, (float) sr, 24000, 0.1f);
    EXPECT_NEAR (rmsDb (render (*p, in).left, 12000) - rmsDb (in, 12000), 0.0, 1.0);
}

TEST (ProcessBlock, BandCompressorFollowsItsFourToOneCurve)
{
    for (const float amp : { 0.05f, 0.2f, 0.5f })
    {
        auto p = makePrepared (sr);
        setParam (*p, "bandCompOn0", 1.0f);
        setParam (*p, "bandCompThresh0", -30.0f);
        // The limiter comes after the band compressor and would flatten the louder tones, so the
        // level is lowered here and the 12 dB are added back in the comparison.
        setParam (*p, "volume", -12.0f);   // keeps the limiter out of the measurement
        const auto in = sine (80.0f, (float) sr, 96000, amp);
        const auto out = render (*p, in);

        const double inDb = rmsDb (in, 48000);
        // Above the threshold four decibels in give one out. Amplitude 0.5 has an RMS of about
        // -9.03 dB, 20.97 above -30, so the expected level is -30 + 5.24 = -24.76 dB.
        const double expectedDb = inDb > -30.0 ? -30.0 + (inDb + 30.0) / 4.0 : inDb;
        EXPECT_NEAR (rmsDb (out.left, 48000) + 12.0, expectedDb, 0.5) << "input " << inDb << " dB";
    }
}

TEST (ProcessBlock, SidechainKeysTheBandCompressorForEveryLayout)
{
    for (const bool monoMain : { false, true })
    {
        for (const bool keyLoud : { false, true })
        {
            // Built by hand because the bus layout has to be set before prepareToPlay. Input bus 1
            // is the key and the output has the same channels as the main input.
            MultibandFXProcessor p;
            auto layout = p.getBusesLayout();
            layout.inputBuses.getReference (0) = monoMain ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            layout.outputBuses.getReference (0) = layout.inputBuses[0];
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (p.setBusesLayout (layout));
            p.prepareToPlay (sr, 512);
            setParam (p, "bandCompOn0", 1.0f);
            setParam (p, "bandCompSC0", 1.0f);
            setParam (p, "bandCompThresh0", -40.0f);

            const int mainCh = monoMain ? 1 : 2;
            // The key channels follow the main ones in the buffer: channels 1 and 2 for a mono
            // main bus, 2 and 3 for a stereo one.
            const int total = mainCh + 2;
            const auto tone = sine (80.0f, (float) sr, 120 * 512, 0.3f);
            juce::AudioBuffer<float> buffer (total, 512);
            juce::MidiBuffer midi;
            double level = 0.0;
            for (int block = 0; block < 120; ++block)
            {
                const float* slice = tone.data() + block * 512;
                for (int ch = 0; ch < mainCh; ++ch)
                    buffer.copyFrom (ch, 0, slice, 512);
                // processBlock works in place, so main and key channels are written again before
                // every call; otherwise the last output would become the next input.
                for (int ch = mainCh; ch < total; ++ch)
                {
                    if (keyLoud)
                        buffer.copyFrom (ch, 0, slice, 512);
                    else
                        buffer.clear (ch, 0, 512);
                }
                p.processBlock (buffer, midi);
                // Overwritten in each pass, so only the last block counts, once the compressor has
                // settled. A block holds 512 of the tone's 600 samples per cycle, so its RMS
                // depends on the phase, which the 0.6 dB tolerance has to absorb.
                level = rms (std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512));
            }

            // A silent key leaves the loud band alone; a loud key pulls it down by about 18 dB.
            const double expected = toDb (0.3 / std::sqrt (2.0)) + (keyLoud ? -0.75 * (toDb (0.3 / std::sqrt (2.0)) + 40.0) : 0.0);
            EXPECT_NEAR (toDb (level), expected, 0.6) << (monoMain ? "mono" : "stereo") << (keyLoud ? " loud key" : " silent key");
        }
    }
}

TEST (ProcessBlock, VolumeAboveZeroDrives)
{
    struct Case { float volume; float drive; };
    // Drive rises in proportion to the volume above zero and reaches 1 at the top of the range:
    // 1.5 / 6 = 0.25. At zero and below it stays 0.
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 1.5f, 0.25f }, Case { 6.0f, 1.0f }, Case { -6.0f, 0.0f } })
    {
        auto p = makePrepared (sr);
        setParam (*p, "volume", c.volume);
        const auto in = sine (100.0f, (float) sr, 24000, 0.02f);
        const auto out = render (*p, in);
        EXPECT_NEAR (ProcessorTestSeam::outputStage (*p).getDrive(), c.drive, 1.0e-3f) << c.volume;
        // Small signals pass the drive curve at unity slope: only the volume is heard.
        EXPECT_NEAR (rmsDb (out.left, 12000) - rmsDb (in, 12000), c.volume, 0.1) << c.volume;
    }

    // Full drive bends a loud signal: its positive and negative halves differ.
    auto p = makePrepared (sr);
    setParam (*p, "volume", 6.0f);
    const auto out = render (*p, sine (100.0f, (float) sr, 24000, 0.3f));
    float hi = 0, lo = 0;
    for (size_t i = 12000; i < out.left.size(); ++i)
    {
        hi = std::max (hi, out.left[i]);
        lo = std::min (lo, out.left[i]);
    }
    // A sine bent equally on both sides would give hi = -lo and a sum near 0.
    EXPECT_GT (std::abs (hi + lo), 0.01f);
}

TEST (ProcessBlock, HostBlockSizeDoesNotChangeTheOutput)
{
    // Different seeds for left and right, so that swapped or merged channels would show.
    const auto inL = noise (20000, 0.3f, 7);
    const auto inR = noise (20000, 0.3f, 8);

    // Uses effects with memory in different bands, since a state that is advanced per host block
    // and not per sample would make the outputs drift apart.
    const auto configure = [] (MultibandFXProcessor& p) {
        p.slotEditing().setFxType (1, 0, fxDelay);
        setParam (p, "dlyMix1_0", 5.0f);
        setParam (p, "dlyFb1_0", 4.0f);
        p.slotEditing().setFxType (0, 1, fxSaturation);
        setParam (p, "satDrive0_1", 6.0f);
        p.slotEditing().setFxType (2, 2, fxPhaser);
    };

    auto reference = makePrepared (sr, 4096);
    configure (*reference);
    const auto expected = render (*reference, inL, inR, 64);

    // 1, 63 and 130 do not line up with the 64-sample sub-block, so the processor has to carry a
    // partial one over to the next call. The processors are prepared for 4096, the largest size
    // used.
    for (const int block : { 1, 63, 64, 130, 512, 4096 })
    {
        auto p = makePrepared (sr, 4096);
        configure (*p);
        const auto out = render (*p, inL, inR, block);
        for (size_t i = 0; i < inL.size(); ++i)
        {
            // Bit-exact on purpose: a tolerance would hide a glide or LFO step taken at a slightly
            // different sample.
            ASSERT_EQ (out.left[i], expected.left[i]) << "block " << block << " sample " << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << "block " << block << " sample " << i;
        }
    }
}

TEST (ProcessBlock, LockHeldElsewhereGivesSilenceAndMovesNoState)
{
    auto p = makePrepared (sr);
    render (*p, sine (300.0f, (float) sr, 4800, 0.5f));
    // Taken after a warm-up, so that the values compared at the end come from a processor that has
    // been running.
    const auto written = p->scopeFeed().written();
    const float gain = ProcessorTestSeam::bands (*p)[0].gain;
    const float volumeGain = ProcessorTestSeam::outputStage (*p).getVolumeGain();

    std::atomic<bool> held { false }, release { false };
    // The lock must be held by another thread, because a JUCE CriticalSection can be entered again
    // by the thread that owns it. The holder lets go only after render has returned, so a
    // processBlock that waited for the lock would hang the test.
    std::thread holder ([&] {
        const juce::ScopedLock sl (ProcessorTestSeam::lock (*p));
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();

    // Gives the processor something to move towards while it is locked out: the gains must still
    // be exactly what they were.
    setParam (*p, "bandLevel0", 2.0f);
    const auto out = render (*p, sine (300.0f, (float) sr, 1024, 0.5f), 256);
    release = true;
    holder.join();

    EXPECT_EQ (peak (out.left), 0.0f);
    EXPECT_EQ (peak (out.right), 0.0f);
    EXPECT_EQ (p->scopeFeed().written(), written);
    EXPECT_EQ (ProcessorTestSeam::bands (*p)[0].gain, gain);
    EXPECT_EQ (ProcessorTestSeam::outputStage (*p).getVolumeGain(), volumeGain);
}

TEST (ProcessBlock, SteppedParameterChangeFadesWithASmoothstep)
{
    auto changed = makePrepared (sr);
    auto reference = makePrepared (sr);
    const auto warm = sine (1000.0f, (float) sr, 4800, 0.1f);
    render (*changed, warm);
    render (*reference, warm);

    setParam (*changed, "rvMode0_0", 2.0f);   // stepped, no audible effect on an empty slot
    const auto in = sine (1000.0f, (float) sr, 640, 0.1f, 4800);
    const auto a = render (*changed, in);
    const auto b = render (*reference, in);

    // At 48 kHz the gain moves 0.4444 per 64-sample sub-block: 1 -> 0.5556 -> 0.1111 -> 0 -> 0.4444 ...
    const float ends[] = { 1.0f, 0.5556f, 0.1111f, 0.0f, 0.4444f, 0.8889f, 1.0f };
    for (int sub = 0; sub < 6; ++sub)
    {
        for (int i = 0; i < 64; i += 7)
        {
            const size_t k = (size_t) (sub * 64 + i);
            // The ratio of the two outputs is the fade gain; near the zero crossings of the
            // reference it would be mostly rounding error.
            if (std::abs (b.left[k]) < 0.02f)
                continue;
            // Linear within a sub-block, reaching the end value on its last sample. In sub-block 0
            // at i = 63, g = 0.5556 and the smoothstep gives 0.5556^2 * (3 - 1.1111), about 0.583.
            const float g = ends[sub] + (float) (i + 1) * (ends[sub + 1] - ends[sub]) / 64.0f;
            EXPECT_NEAR (a.left[k] / b.left[k], g * g * (3.0f - 2.0f * g), 2.0e-3f) << "sub-block " << sub << " sample " << i;
        }
    }
    // After 6 * 64 = 384 samples the fade is over and the two processors must agree again.
    for (size_t k = 6 * 64; k < 640; ++k)
        ASSERT_FLOAT_EQ (a.left[k], b.left[k]);
}

TEST (ProcessBlock, RecoversFromNonFiniteInputAndParameters)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto p = makePrepared (sr);
        p->slotEditing().setFxType (0, 0, fxReverb);
        setParam (*p, "rvMix0_0", 5.0f);
        p->slotEditing().setFxType (1, 0, fxDelay);
        setParam (*p, "dlyMix1_0", 5.0f);

        auto in = sine (440.0f, (float) sr, 4096, 0.3f);
        // Falls inside the first 512-sample block, while the reverb and the delay are running; a
        // NaN kept in their feedback would spoil everything that follows.
        in[100] = bad;
        const auto out = render (*p, in, 512);
        for (float s : out.left)
            ASSERT_TRUE (std::isfinite (s));
        // The block after the bad one carries the signal again.
        EXPECT_GT (rms (out.left, 1024, 1536), 0.05);

        // A damaged raw parameter value counts as its default.
        const_cast<std::atomic<float>*> (p->parameters().getRawParameterValue ("bandLevel1"))->store (bad);
        // Written straight into the stored value, past the check that the parameter itself makes,
        // so the processor has to catch it when reading. A crossover frequency goes on to shape
        // the filters, where a NaN would stay.
        const_cast<std::atomic<float>*> (p->parameters().getRawParameterValue ("xoverLM"))->store (bad);
        const auto after = render (*p, sine (1000.0f, (float) sr, 9600, 0.3f), 512);
        for (float s : after.left)
            ASSERT_TRUE (std::isfinite (s));
        EXPECT_GT (rms (after.left, 4800), 0.05);
    }
}

TEST (ProcessBlock, SpectrumRingWrapsPastTwoToTheThirtySecond)
{
    auto p = makePrepared (sr);
    // Ten short of the wrap: after 64 samples the 32-bit counter stands at 64 - 10 = 54.
    ProcessorTestSeam::scopeWritten (*p).store (0xffffffffu - 9u);
    const auto out = render (*p, sine (500.0f, (float) sr, 64, 0.1f));
    EXPECT_EQ (p->scopeFeed().written(), 54u);
    // The index starts at 4086 and returns to 0 at k = 10. The wrap of the counter leaves no gap
    // in the ring because 4096 divides 2^32.
    for (uint32_t k = 0; k < 64; ++k)
        EXPECT_EQ (p->scopeFeed().ring()[(0xffffffffu - 9u + k) & 4095u], out.left[k]);
    EXPECT_EQ (p->scopeFeed().rate(), 48000.0f);
}

TEST (ProcessBlock, HostPositionSetsTheTempo)
{
    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (90.0);
            info.setPpqPosition (8.0);
            info.setIsPlaying (true);
            return info;
        }
    } playHead;

    auto p = makePrepared (sr);
    p->setPlayHead (&playHead);
    render (*p, sine (500.0f, (float) sr, 130, 0.1f), 130);
    EXPECT_EQ (ProcessorTestSeam::bpm (*p), 90.0);
    EXPECT_TRUE (ProcessorTestSeam::hostPlaying (*p));
    // The position is that of the last sub-block begun: a 130-sample block has sub-blocks at 0, 64
    // and 128. At 90 bpm, 128 samples are 0.004 quarter notes, giving 8.004.
    EXPECT_NEAR (ProcessorTestSeam::hostPpq (*p), 8.0 + (128.0 / sr) * 90.0 / 60.0, 1.0e-12);
    // The processor holds just a pointer to this local play head, so it is detached before the
    // test ends.
    p->setPlayHead (nullptr);
}

TEST (ProcessBlock, NothingAllocatesOnTheAudioThread)
{
    for (int type = 0; type < numFxTypes; ++type)
    {
        auto p = makePrepared (sr, 512);
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 5; ++s)
                p->slotEditing().setFxType (b, s, type);
        // Gives each LFO a target so that modulation runs too: LFO 1 moves a crossover, LFO 5
        // moves wfMix2_0, and LFO 2 gets volume as a second target.
        for (int lfo = 1; lfo <= 6; ++lfo)
            p->modulation().toggleAssignment (lfo == 1 ? juce::String ("xoverLM") : MultibandFXProcessor::fxParamId ("wfMix", lfo % 3, lfo % 5), lfo);
        p->modulation().toggleAssignment ("volume", 2);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto in = noise (512, 0.3f);
        buffer.copyFrom (0, 0, in.data(), 512);
        buffer.copyFrom (1, 0, in.data(), 512);
        // One block runs before counting starts, so work done only on the first call is not
        // counted.
        p->processBlock (buffer, midi);

        AllocationScope scope;
        for (int i = 0; i < 8; ++i)
        {
            buffer.copyFrom (0, 0, in.data(), 512);
            buffer.copyFrom (1, 0, in.data(), 512);
            p->processBlock (buffer, midi);
        }
        EXPECT_EQ (scope.count(), 0u) << "effect type " << type;
    }
}

TEST (ProcessBlock, UnpreparedOrOversizedBlocksStayInsideTheBuffers)
{
    {
        // Without prepareToPlay there is no sample rate or buffer size from a host; the output
        // need only be finite here, as no level is defined for this case.
        MultibandFXProcessor p;   // never prepared
        for (int b = 0; b < 3; ++b)
            p.slotEditing().setFxType (b, 0, fxDelay);
        const auto out = render (p, sine (440.0f, 44100.0f, 300, 0.2f), 300);
        for (float s : out.left)
            ASSERT_TRUE (std::isfinite (s));
    }
    {
        auto p = makePrepared (sr, 256);
        p->slotEditing().setFxType (0, 0, fxReverb);
        p->slotEditing().setFxType (2, 4, fxConvolution);
        const auto out = render (*p, noise (3 * 8192, 0.2f), 8192);   // far above the prepared size
        for (float s : out.left)
            ASSERT_TRUE (std::isfinite (s));
        // Skips the first oversized block and asks for a signal in the other two, so dropping or
        // silencing blocks above the prepared 256 samples would not pass.
        EXPECT_GT (rms (out.left, 8192), 0.01);
    }
}
