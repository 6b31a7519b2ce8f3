#include "PluginProcessor.h"

#include <thread>

namespace
{
// Also the size of the stack arrays in processSubBlock, so a sub-block may never be longer than
// this; the assertion below ties it to what the crossover accepts.
constexpr int subBlockSize = 64;
// Floor of the lock wait: at 48 kHz a quarter of a block's duration falls below it for blocks of 9
// samples or fewer.
constexpr double minLockWaitSeconds = 50.0e-6;
static_assert (subBlockSize <= CrossoverFilter::maxBlock);

} // namespace

// Never below 1, so the caller can read a left input even when the main bus reports no channels.
int MultibandFXProcessor::mainInputChannels() const noexcept
{
    return juce::jmax (1, getChannelCountOfBus (true, 0));
}

void MultibandFXProcessor::stepLfos (int m) noexcept
{
    const LfoTransport transport { bpm, hostPpq, hostPlaying };
    // The LFOs' own parameters are read through the references made with the tables.
    lfos.stepReading (m, sampleRate, [this] (int i) noexcept {
        const auto& g = globalRefs;
        return LfoEngine::Reading { mv (g.lfoDepth[i], 0.0f), mv (g.lfoShape[i], kLfoDefaultShape),
                                    mv (g.lfoRate[i], kLfoDefaultRate) };
    }, lfoParams, transport);
}

void MultibandFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;
    // Unprepared, there is nowhere to split into.
    if (bandBufL[0].size() < (size_t) subBlockSize)
    {
        buffer.clear();
        return;
    }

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

    hostPpq = startPpq + ((double) offset / sampleRate) * bpm / 60.0;

    stepLfos (m);
    const bool glideWasAtRest = glide.atRest();
    const bool anyChange = wakeChangedParameters();
    glide.step (m);
    followCrossovers();

    const ProcessorParams& snapshot = currentParams (anyChange, glideWasAtRest);

    float* const outL = buffer.getWritePointer (0, offset);
    float* const outR = outChannels > 1 ? buffer.getWritePointer (1, offset) : nullptr;
    const float* const inL = buffer.getReadPointer (0, offset);
    const float* const inR = inChannels > 1 ? buffer.getReadPointer (1, offset) : inL;
    splitIntoBands (inL, inR, m);

    const Sidechain sidechain = sidechainOf (buffer, offset, inChannels);
    const bool anySolo = snapshot[0].solo || snapshot[1].solo || snapshot[2].solo;
    for (int b = 0; b < params::numBands; ++b)
    {
        const auto& bp = snapshot[(size_t) b];
        const bool audible = ! bp.mute && (anySolo ? bp.solo : true);
        processBand (b, bp, audible, sidechain, m);
        processConvolutionStage (b, bp, m);
    }

    const float* const bandsL[3] = { bandBufL[0].data(), bandBufL[1].data(), bandBufL[2].data() };
    const float* const bandsR[3] = { bandBufR[0].data(), bandBufR[1].data(), bandBufR[2].data() };
    outputStage.process (bandsL, bandsR, mv (globalRefs.volume, 0.0f), outL, outR, m);
    applySwitchFade (outL, outR, m);
    limiter.process (outL, outR, m);
    feedScope (outL, m);
}

// Crossover retargets: every sub-block while modulated, once more when that ends.
void MultibandFXProcessor::followCrossovers() noexcept
{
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
}

void MultibandFXProcessor::splitIntoBands (const float* inL, const float* inR, int m) noexcept
{
    // The splits read a non-finite input sample as 0 themselves.
    float restL[subBlockSize], restR[subBlockSize];

    // Lows pass the mid/high split's all-pass so that they stay in phase with the bands it splits.
    CrossoverFilter::splitPair (crossover[0], crossover[1], inL, inR, bandBufL[0].data(), bandBufR[0].data(), restL, restR, m);
    CrossoverFilter::splitPairWithAllpass (crossover[2], crossover[3], restL, restR, bandBufL[1].data(),
                                           bandBufR[1].data(), bandBufL[2].data(), bandBufR[2].data(),
                                           bandBufL[0].data(), bandBufR[0].data(), m);

    for (auto& filter : crossover)
        if (! filter.isFinite())
            filter.clearState();
}

// The sidechain follows the main input's channels, whatever the main bus width.
MultibandFXProcessor::Sidechain MultibandFXProcessor::sidechainOf (const juce::AudioBuffer<float>& buffer, int offset,
                                                                   int inChannels) const noexcept
{
    Sidechain sc;
    const int numChannels = buffer.getNumChannels();
    if (getBusCount (true) > 1)
    {
        const int scChannels = getChannelCountOfBus (true, 1);
        const int scStart = inChannels;
        if (scChannels > 0 && scStart < numChannels)
        {
            sc.left = buffer.getReadPointer (scStart, offset);
            sc.right = (scChannels > 1 && scStart + 1 < numChannels) ? buffer.getReadPointer (scStart + 1, offset) : sc.left;
        }
    }
    return sc;
}

// One band: its gain, its slots and its compressor, in place in the band's buffers.
void MultibandFXProcessor::processBand (int b, const BandParams& bp, bool audible, const Sidechain& sidechain, int m) noexcept
{
    auto& band = bands[(size_t) b];
    float* const bl = bandBufL[b].data();
    float* const br = bandBufR[b].data();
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
    const bool useSc = compOn && mv (g.bandCompSC[b], 0.0f) > 0.5f && sidechain.left != nullptr;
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

    runSlots (band, bp, bl, br, live, count);

    for (int j = 0; j < count; ++j)
    {
        const int i = live[j];
        bl[i] *= gains[i];
        br[i] *= gains[i];
    }
    if (compOn)
        band.compressor.process (bl, br, live, count, useSc ? sidechain.left : nullptr, useSc ? sidechain.right : nullptr,
                                 threshold, makeup);
}

// Each slot runs over the block in turn: its samples are those it would see one sample at a
// time, since no slot reads another's state. Draws from the shared random numbers are the
// exception, so two effects taking them go sample by sample.
void MultibandFXProcessor::runSlots (Band& band, const BandParams& bp, float* bl, float* br, const int* live, int count) noexcept
{
    const float sr = (float) sampleRate;
    int drawing = 0;
    for (const auto& slot : band.slots)
        drawing += slot.active && FxSlotDSP::drawsSharedRandom (slot.getType()) ? 1 : 0;

    if (drawing <= 1)
    {
        for (int s = 0; s < params::numSlots; ++s)
            band.slots[s].processBlock (bl, br, live, count, sr, bp.fx[(size_t) s], bpm);
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        const int i = live[j];
        StereoSample x { bl[i], br[i] };
        for (int s = 0; s < params::numSlots; ++s)
            if (band.slots[s].active)
                x = band.slots[s].process (x.left, x.right, sr, bp.fx[(size_t) s], bpm);
        bl[i] = x.left;
        br[i] = x.right;
    }
}

// Convolution runs on the whole band block, after gain and compressor.
void MultibandFXProcessor::processConvolutionStage (int b, const BandParams& bp, int m) noexcept
{
    for (int s = 0; s < params::numSlots; ++s)
    {
        auto& slot = bands[(size_t) b].slots[s];
        if (! slot.active || slot.getType() != fxConvolution)
            continue;

        const auto& fx = bp.fx[(size_t) s];
        slot.conv.processBlock (bandBufL[b].data(), bandBufR[b].data(), m, fx.convMix, fx.convWidth, isNonRealtime());
    }
}

// Stepped parameters switch under a short fade of the whole output.
void MultibandFXProcessor::applySwitchFade (float* outL, float* outR, int m) noexcept
{
    const float p = glide.getPrevFadeGain();
    const float q = glide.getFadeGain();
    if (p >= 1.0f && q >= 1.0f)
        return;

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

void MultibandFXProcessor::feedScope (const float* outL, int m) noexcept
{
    scopeRate.store ((float) sampleRate, std::memory_order_relaxed);
    const uint32_t written = scopeWritten.load (std::memory_order_relaxed);
    // The ring in at most two straight copies: up to its end, then from its start.
    const int start = (int) (written & 4095u);
    const int first = juce::jmin (m, 4096 - start);
    std::copy (outL, outL + first, scopeRing + start);
    std::copy (outL + first, outL + m, scopeRing);
    scopeWritten.store (written + (uint32_t) m, std::memory_order_release);
}
