#include "PluginProcessor.h"

#include <thread>

namespace
{
constexpr int subBlockSize = 64;
constexpr double minLockWaitSeconds = 50.0e-6;
static_assert (subBlockSize <= CrossoverFilter::maxBlock);

inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

int MultibandFXProcessor::mainInputChannels() const noexcept
{
    return juce::jmax (1, getChannelCountOfBus (true, 0));
}

void MultibandFXProcessor::stepLfos (int m) noexcept
{
    const LfoTransport transport { bpm, hostPpq, hostPlaying };
    lfos.step (m, sampleRate, [this] (ParamPtr p) noexcept {
        // The LFOs' own parameters are read through the references made with the tables.
        const auto& g = globalRefs;
        for (int i = 0; i < kNumLfos; ++i)
        {
            if (p == g.lfoDepth[i].raw) return mv (g.lfoDepth[i], 0.0f);
            if (p == g.lfoShape[i].raw) return mv (g.lfoShape[i], 0.0f);
            if (p == g.lfoRate[i].raw) return mv (g.lfoRate[i], 0.0f);
        }
        return mv (p);
    }, lfoParams, transport);
}

void MultibandFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    double startPpq = 0.0;
    hostPlaying = false;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            startPpq = position->getPpqPosition().orFallback (0.0);
            if (! std::isfinite (startPpq))
                startPpq = 0.0;
            const double tempo = position->getBpm().orFallback (120.0);
            if (tempo > 0.0 && std::isfinite (tempo))
                bpm = tempo;
            hostPlaying = position->getIsPlaying();
        }
    }

    // Slot edits and restores hold the lock for a few copies only: a block that meets one tries
    // again rather than play silence. It waits a quarter of its own duration at most (a little
    // longer for tiny blocks), which covers an editing thread the system paused while holding it.
    bool locked = lock.tryEnter();
    if (! locked)
    {
        const double waitSeconds = juce::jmax (minLockWaitSeconds, 0.25 * numSamples / juce::jmax (1.0, lockWaitRate.load (std::memory_order_relaxed)));
        const auto giveUp = juce::Time::getHighResolutionTicks()
                          + juce::Time::secondsToHighResolutionTicks (waitSeconds);
        while (! (locked = lock.tryEnter()) && juce::Time::getHighResolutionTicks() < giveUp)
            std::this_thread::yield();
    }
    if (! locked)
    {
        buffer.clear();
        silencedBlocks.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    const struct ExitAtEnd
    {
        juce::CriticalSection& held;
        ~ExitAtEnd() { held.exit(); }
    } exitAtEnd { lock };

    for (int offset = 0; offset < numSamples; offset += subBlockSize)
        processSubBlock (buffer, offset, juce::jmin (subBlockSize, numSamples - offset), startPpq);
}

void MultibandFXProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int m, double startPpq) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int inChannels = juce::jmin (numChannels, mainInputChannels());
    const int outChannels = juce::jmin (numChannels, juce::jmax (1, getChannelCountOfBus (false, 0)));
    const float sr = (float) sampleRate;

    hostPpq = startPpq + ((double) offset / sampleRate) * bpm / 60.0;

    stepLfos (m);
    wakeChangedParameters();
    glide.step (m);

    // Crossover retargets: every sub-block while modulated, once more when that ends.
    const bool requested = xoverRetarget.exchange (false, std::memory_order_acquire);
    if (xoverLfoLM.load (std::memory_order_relaxed) > 0 || xoverLfoMH.load (std::memory_order_relaxed) > 0)
    {
        updateCrossoverTargets();
        xoverModulated = true;
    }
    else if (xoverModulated || requested)
    {
        updateCrossoverTargets();
        xoverModulated = false;
    }
    else
    {
        if (glidedSlope (globalRefs.slopeLM) != appliedSlopeLM || glidedSlope (globalRefs.slopeMH) != appliedSlopeMH)
            updateCrossoverTargets();
    }

    for (int b = 0; b < params::numBands; ++b)
    {
        if ((int) bandBufL[b].size() < m)
        {
            bandBufL[b].assign ((size_t) m, 0.0f);
            bandBufR[b].assign ((size_t) m, 0.0f);
        }
    }

    const ProcessorParams snapshot = readParams();

    float* const outL = buffer.getWritePointer (0, offset);
    float* const outR = outChannels > 1 ? buffer.getWritePointer (1, offset) : nullptr;
    const float* const inL = buffer.getReadPointer (0, offset);
    const float* const inR = inChannels > 1 ? buffer.getReadPointer (1, offset) : inL;

    float xL[subBlockSize], xR[subBlockSize], restL[subBlockSize], restR[subBlockSize];
    for (int i = 0; i < m; ++i)
    {
        xL[i] = finiteOrZero (inL[i]);
        xR[i] = finiteOrZero (inR[i]);
    }

    // Lows pass the mid/high split's all-pass so that they stay in phase with the bands it splits.
    CrossoverFilter::splitPair (crossover[0], crossover[1], xL, xR, bandBufL[0].data(), bandBufR[0].data(), restL, restR, m);
    CrossoverFilter::allpassPair (crossover[2], crossover[3], bandBufL[0].data(), bandBufR[0].data(), m);
    CrossoverFilter::splitPair (crossover[2], crossover[3], restL, restR, bandBufL[1].data(), bandBufR[1].data(),
                                bandBufL[2].data(), bandBufR[2].data(), m);

    for (auto& filter : crossover)
        if (! filter.isFinite())
            filter.clearState();

    // The sidechain follows the main input's channels, whatever the main bus width.
    const float* scL = nullptr;
    const float* scR = nullptr;
    if (getBusCount (true) > 1)
    {
        const int scChannels = getChannelCountOfBus (true, 1);
        const int scStart = inChannels;
        if (scChannels > 0 && scStart < numChannels)
        {
            scL = buffer.getReadPointer (scStart, offset);
            scR = (scChannels > 1 && scStart + 1 < numChannels) ? buffer.getReadPointer (scStart + 1, offset) : scL;
        }
    }

    const bool anySolo = snapshot[0].solo || snapshot[1].solo || snapshot[2].solo;

    for (int b = 0; b < params::numBands; ++b)
    {
        const auto& bp = snapshot[(size_t) b];
        auto& band = bands[(size_t) b];
        float* const bl = bandBufL[b].data();
        float* const br = bandBufR[b].data();

        const bool audible = ! bp.mute && (anySolo ? bp.solo : true);
        const float target = audible ? bp.level * 0.1f : 0.0f;

        const auto& g = globalRefs;
        const bool compOn = mv (g.bandCompOn[b], 0.0f) > 0.5f;

        // A band at rest changes no sample: its gain no longer moves (an update would leave it as
        // it is), no effect runs and the compressor is off, so it passes at exactly 1 or is silent.
        bool anyActive = false;
        for (const auto& slot : band.slots)
            anyActive = anyActive || slot.active;
        const bool gainAtRest = band.gain + (target - band.gain) * 0.005f == band.gain;
        const bool silentAtRest = gainAtRest && band.gain <= 0.0001f;
        if (silentAtRest)
        {
            std::fill (bl, bl + m, 0.0f);
            std::fill (br, br + m, 0.0f);
        }
        const bool atRest = silentAtRest || (gainAtRest && band.gain == 1.0f && ! anyActive && ! compOn);

        // Read only for a compressor that runs.
        const bool useSc = compOn && mv (g.bandCompSC[b], 0.0f) > 0.5f && scL != nullptr;
        const float threshold = compOn ? mv (g.bandCompThresh[b], -20.0f) : -20.0f;
        const float makeup = compOn ? std::pow (10.0f, mv (g.bandCompMakeup[b], 0.0f) / 20.0f) : 1.0f;

        // The gain moves first: a sample it silences is not played through the slots.
        int live[subBlockSize];
        float gains[subBlockSize];
        int count = 0;
        for (int i = 0; i < (atRest ? 0 : m); ++i)
        {
            band.gain += (target - band.gain) * 0.005f;
            if (band.gain <= 0.0001f)
            {
                bl[i] = br[i] = 0.0f;
                continue;
            }
            gains[i] = band.gain;
            live[count++] = i;
        }

        // Each slot runs over the block in turn: its samples are those it would see one sample
        // at a time, since no slot reads another's state. Draws from the shared random numbers
        // are the exception, so two effects taking them go sample by sample.
        int drawing = 0;
        for (const auto& slot : band.slots)
            drawing += slot.active && FxSlotDSP::drawsSharedRandom (slot.getType()) ? 1 : 0;
        if (drawing > 1)
        {
            for (int j = 0; j < count; ++j)
            {
                const int i = live[j];
                StereoSample x { bl[i], br[i] };
                for (auto& slot : band.slots)
                    if (slot.active)
                        x = slot.process (x.left, x.right, sr, bp.fx[(size_t) (&slot - band.slots)], bpm);
                bl[i] = x.left;
                br[i] = x.right;
            }
        }
        else
        {
            for (int s = 0; s < params::numSlots; ++s)
                band.slots[s].processBlock (bl, br, live, count, sr, bp.fx[(size_t) s], bpm);
        }

        for (int j = 0; j < count; ++j)
        {
            const int i = live[j];
            float l = bl[i] * gains[i];
            float r = br[i] * gains[i];

            if (compOn)
            {
                const float dl = useSc ? finiteOrZero (scL[i]) : l;
                const float dr = useSc ? finiteOrZero (scR[i]) : r;
                const float mono = (dl + dr) * 0.5f;
                band.compPower += compDetectorCoef * (mono * mono - band.compPower);
                const float rms = std::sqrt (std::max (band.compPower, 0.0f));
                const float level = rms > 0.000001f ? 20.0f * std::log10 (rms) : -120.0f;
                const float wanted = level > threshold ? std::pow (10.0f, -0.75f * (level - threshold) / 20.0f) : 1.0f;
                const float coef = wanted < band.compGain ? compAttackCoef : compReleaseCoef;
                band.compGain += (1.0f - coef) * (wanted - band.compGain);
                l = makeup * l * band.compGain;
                r = makeup * r * band.compGain;
            }

            bl[i] = l;
            br[i] = r;
        }

        if (! std::isfinite (band.compPower) || ! std::isfinite (band.compGain))
        {
            band.compPower = 0.0f;
            band.compGain = 1.0f;
        }

        // Convolution runs on the whole band block, after gain and compressor.
        for (int s = 0; s < params::numSlots; ++s)
        {
            auto& slot = band.slots[s];
            if (! slot.active || slot.getType() != fxConvolution)
                continue;

            const auto& fx = bp.fx[(size_t) s];
            slot.conv.processBlock (bl, br, m, fx.convMix, fx.convWidth, isNonRealtime());
        }
    }

    // Output stage.
    const float vol = mv (globalRefs.volume, 0.0f);
    const float volTarget = std::pow (10.0f, 0.05f * vol);
    const float driveTarget = juce::jlimit (0.0f, 1.0f, vol / 6.0f);
    if (vol != lastVolumeDb)
    {
        lastVolumeDb = vol;
        volumeTarget = volTarget;
    }
    if (! volumeReady)
    {
        lastVolumeDb = vol;
        volumeTarget = volumeGain = volTarget;
        volumeReady = true;
    }

    float* const l0 = bandBufL[0].data();
    float* const l1 = bandBufL[1].data();
    float* const l2 = bandBufL[2].data();
    float* const r0 = bandBufR[0].data();
    float* const r1 = bandBufR[1].data();
    float* const r2 = bandBufR[2].data();

    for (int i = 0; i < m; ++i)
    {
        volumeGain += coef20ms * (volumeTarget - volumeGain);
        float L = volumeGain * (l0[i] + l1[i] + l2[i]);
        float R = volumeGain * (r0[i] + r1[i] + r2[i]);

        drive += coef5ms * (driveTarget - drive);
        if (drive > 0.0005f)
        {
            const float k = 0.3f * drive;
            const float tk = std::tanh (k);
            const float norm = 1.0f / (1.0f - tk * tk);
            const float amount = std::min (4.0f * drive, 1.0f);
            L += amount * ((std::tanh (L + k) - tk) * norm - L);
            R += amount * ((std::tanh (R + k) - tk) * norm - R);
        }

        const float yL = (L - dcInL) + 0.9995f * dcOutL;
        const float yR = (R - dcInR) + 0.9995f * dcOutR;
        dcInL = L;
        dcOutL = yL;
        dcInR = R;
        dcOutR = yR;

        // One bad sample must not hold the output at zero for good.
        if (! std::isfinite (yL) || ! std::isfinite (yR))
            dcInL = dcOutL = dcInR = dcOutR = 0.0f;

        outL[i] = finiteOrZero (yL);
        if (outR != nullptr)
            outR[i] = finiteOrZero (yR);
    }

    if (! std::isfinite (volumeGain)) volumeGain = volumeTarget;
    if (! std::isfinite (drive)) drive = 0.0f;

    const float p = glide.getPrevFadeGain();
    const float q = glide.getFadeGain();
    if (p < 1.0f || q < 1.0f)
    {
        const float step = (q - p) / (float) m;
        for (int i = 0; i < m; ++i)
        {
            const float g = p + (float) (i + 1) * step;
            const float shaped = g * g * (3.0f - 2.0f * g);
            outL[i] *= shaped;
            if (outR != nullptr)
                outR[i] *= shaped;
        }
    }

    limiter.process (outL, outR, m);

    scopeRate.store (sr, std::memory_order_relaxed);
    const uint32_t written = scopeWritten.load (std::memory_order_relaxed);
    for (int i = 0; i < m; ++i)
        scopeRing[(written + (uint32_t) i) & 4095u] = outL[i];
    scopeWritten.store (written + (uint32_t) m, std::memory_order_release);
}
