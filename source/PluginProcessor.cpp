/*
 * Sets the processor up and takes it down: its buses, its parameter listeners and the preparation
 * for a sample rate. Parameter changes are noted first and handled later: crossover moves raise an
 * atomic flag, response changes become requests that a timer polls, and each tracked parameter has
 * a change bit that wakeChangedParameters collects. The destructor undoes the registrations in the
 * constructor's order, because IDs and listeners are matched by position. prepareToPlay holds both
 * locks throughout and ends by rebuilding the parameter tables.
 */
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"

namespace
{
// JUCE's LV2 wrapper marks the ports of a bus that is off by default as optional and then
// reads them unchecked when a host leaves them unconnected; an LV2 instance therefore starts
// with its sidechain on, so those ports are ordinary ones that every host connects.
bool sidechainOnByDefault()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2;
}

} // namespace

// Runs while the base class is being constructed, so it may not use any member of the processor.
juce::AudioProcessor::BusesProperties MultibandFXProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), sidechainOnByDefault())
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

namespace
{
constexpr const char* listenedParameters[] = { "xoverLM", "xoverMH", "slopeLM", "slopeMH" };
// The position in this list is cast to ResponseChange, so the order must match that enum.
constexpr const char* responseParameters[] = { "convIR", "convDecay", "convRev" };
// Automation of the response parameters is followed within this period.
constexpr int responsePollMs = 50;
} // namespace

MultibandFXProcessor::MultibandFXProcessor()
    : juce::AudioProcessor (makeBuses()),
      apvts (*this, nullptr, "STATE", createLayout())
{
    for (const char* id : listenedParameters)
        apvts.addParameterListener (id, this);

    // One listener for each change, band and slot, 3 x 3 x 5 = 45, taken in loop order. The
    // destructor repeats the same nesting to pair each ID with its listener.
    auto* listener = responseListeners;
    for (int change = 0; change < 3; ++change)
        for (int b = 0; b < params::numBands; ++b)
            for (int s = 0; s < params::numSlots; ++s, ++listener)
            {
                listener->requests = &responseRequests;
                listener->bit = responseBit ((ResponseChange) change, b, s);
                apvts.addParameterListener (fxParamId (responseParameters[change], b, s), listener);
            }

    const auto& all = getParameters();
    // Sized once, before any address is handed out: the tree keeps pointers to these elements, so
    // a later resize could leave them dangling. Parameters beyond the capacity of the change words
    // get no listener.
    changeListeners.resize ((size_t) juce::jmin (all.size(), changeWords * 64));
    for (size_t i = 0; i < changeListeners.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]);
        if (ranged == nullptr)
            continue;
        // Parameter 130 uses bit 2 of word 2. The index is the position in getParameters(), the
        // same one mapGlideTargets uses.
        changeListeners[i].word = &changedParams[i / 64];
        changeListeners[i].bit = std::uint64_t { 1 } << (i % 64);
        // Skipped parameters add no ID, so this list can be shorter than changeListeners and has
        // its own counter in the destructor.
        changeListenerIds.push_back (ranged->getParameterID());
        apvts.addParameterListener (changeListenerIds.back(), &changeListeners[i]);
    }
    glide.useHints (true);

    // A listener may be called on the audio thread, which must not post messages: requests
    // are polled instead.
    startTimer (responsePollMs);
}

MultibandFXProcessor::~MultibandFXProcessor()
{
    stopTimer();
    {
        // Waits for a poll in progress, since timerCallback holds this mutex while it works. A
        // callback that comes later sees the flag and does nothing.
        const std::lock_guard<std::mutex> guard (responsePollMutex);
        responsePollStopped = true;
    }

    for (const char* id : listenedParameters)
        apvts.removeParameterListener (id, this);

    {
        size_t k = 0;
        const auto& all = getParameters();
        // k moves on only for ranged parameters, just as the constructor stored IDs only for
        // those; counting it for every i would pair IDs with the wrong listeners.
        for (size_t i = 0; i < changeListeners.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]) != nullptr)
                apvts.removeParameterListener (changeListenerIds[k++], &changeListeners[i]);
    }

    auto* listener = responseListeners;
    for (int change = 0; change < 3; ++change)
        for (int b = 0; b < params::numBands; ++b)
            for (int s = 0; s < params::numSlots; ++s, ++listener)
                apvts.removeParameterListener (fxParamId (responseParameters[change], b, s), listener);
}

void MultibandFXProcessor::timerCallback()
{
    const std::lock_guard<std::mutex> guard (responsePollMutex);
    if (! responsePollStopped)
        serviceResponseRequests();
}

bool MultibandFXProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.isDisabled())
        return false;

    // Input and output must have the same width: mono to stereo is refused, as is stereo to mono.
    const bool stereo = in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo();
    const bool mono = in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono();
    if (! stereo && ! mono)
        return false;

    // The sidechain may be off, mono or stereo, whatever the width of the main bus.
    if (layouts.inputBuses.size() > 1)
    {
        const auto sc = layouts.getChannelSet (true, 1);
        if (! sc.isDisabled() && sc != juce::AudioChannelSet::mono() && sc != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

void MultibandFXProcessor::prepareToPlay (double sr, int maximumBlockSize)
{
    // The slots are prepared and reset here: no edit may be halfway through one.
    const juce::ScopedLock edit (slotEditLock);
    // Taken after slotEditLock; code that needs both must keep this order, or two threads could
    // each wait for the other.
    const juce::ScopedLock sl (lock);

    sampleRate = sr;
    lockWaitRate.store (sr, std::memory_order_relaxed);
    preparedBlockSize = juce::jmax (0, maximumBlockSize);

    outputStage.prepare (sr);
    // The band compressors keep their levels across a prepare; only their timing follows the rate.
    for (auto& band : bands)
        band.compressor.prepare (sr);

    glide.reset (sr);

    // The play head may only be read while processing; the tempo arrives with the next block.

    static constexpr float windowMs[] = { 80.0f, 50.0f, 30.0f };
    // Indexed by band: band 0 gets 80 ms and band 2 gets 30 ms. The array needs an entry for every
    // band.
    for (int b = 0; b < params::numBands; ++b)
        for (auto& slot : bands[(size_t) b].slots)
            slot.harmonizer.setWindowMs (windowMs[b]);

    for (auto& band : bands)
    {
        for (auto& slot : band.slots)
        {
            slot.reset();
            slot.prepare ((float) sr, maximumBlockSize);
        }
    }

    // Gives the fallback for a missing parameter and for NaN or infinity. The check must precede
    // the uses below, because jlimit lets NaN through and converting NaN to int is undefined.
    const auto rawOr = [this] (const char* id, float fallback) {
        const auto* p = apvts.getRawParameterValue (id);
        const float v = p != nullptr ? p->load() : fallback;
        return std::isfinite (v) ? v : fallback;
    };

    const int slopeLM = juce::jlimit (0, 7, (int) rawOr ("slopeLM", 3.0f));
    const int slopeMH = juce::jlimit (0, 7, (int) rawOr ("slopeMH", 3.0f));
    constexpr auto& lm = params::xoverLMRow;
    constexpr auto& mh = params::xoverMHRow;
    // Limits the stored value to its table range: 9000 Hz for xoverLM becomes 4000 Hz.
    const float fLM = juce::jlimit (lm.min, lm.max, rawOr (lm.id, lm.def));
    const float fMH = juce::jlimit (mh.min, mh.max, rawOr (mh.id, mh.def));
    // Filters 0 and 1 share the low/mid frequency and slope, filters 2 and 3 the mid/high ones.
    crossover[0].prepare (fLM, (float) sr, slopeLM);
    crossover[1].prepare (fLM, (float) sr, slopeLM);
    crossover[2].prepare (fMH, (float) sr, slopeMH);
    crossover[3].prepare (fMH, (float) sr, slopeMH);

    limiter.prepare (sr);
    limiter.reset();
    limiter.setThresholdDb (-1.0f);
    limiter.setReleaseMs (100.0f);

    // At least 4096 samples, so a block size of 512 or 0 still gives 4096, while 8192 gives 8192.
    // assign also clears what an earlier run left.
    const int bandSize = juce::jmax (4096, maximumBlockSize);
    for (int b = 0; b < params::numBands; ++b)
    {
        bandBufL[b].assign ((size_t) bandSize, 0.0f);
        bandBufR[b].assign ((size_t) bandSize, 0.0f);
    }


    // Takes the processor lock again while it is already held, which works because a JUCE
    // CriticalSection is re-entrant.
    cacheParamPointers();
}

juce::AudioProcessorEditor* MultibandFXProcessor::createEditor()
{
    return new MultibandFXEditor (*this);
}

void MultibandFXProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Only raises a flag, as this may run on the audio thread. The new value is not used here.
    if (parameterID == "xoverLM" || parameterID == "xoverMH")
        xoverRetarget.store (true, std::memory_order_release);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new MultibandFXProcessor();
}
