#include "ConvolutionEngine.h"

#include "KestruneIRs.h"
#include "dsp/WavReader.h"
#include "resources/IrNames.h"
#include "ui_kit/MakerFolder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
using Samples = std::vector<float>;

bool readBuiltIn (int number, Samples& left, Samples& right, double& irRate)
{
    const auto resource = juce::String::formatted ("ir%02d_flac", number);
    int size = 0;
    const auto* data = KestruneIRs::getNamedResource (resource.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return false;

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1 || reader->sampleRate <= 0.0
        || (double) reader->lengthInSamples > ConvolutionEngine::maxUserSeconds * reader->sampleRate)
        return false;

    const auto length = (int) reader->lengthInSamples;
    const auto channels = (int) std::min (2u, reader->numChannels);
    juce::AudioBuffer<float> buffer (channels, length);

    if (! reader->read (&buffer, 0, length, 0, true, channels > 1))
        return false;

    left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    const auto* r = buffer.getReadPointer (channels - 1);
    right.assign (r, r + length);
    irRate = reader->sampleRate;
    return true;
}

bool readUserFile (const juce::File& file, double sampleRate, Samples& left, Samples& right)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || sampleRate <= 0.0)
        return false;

    // Refuse oversized files before reading them: a user folder may hold anything.
    if (file.getSize() > ConvolutionEngine::maxUserFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) ConvolutionEngine::maxUserFileBytes + 1);

    if ((std::int64_t) bytes.getSize() > ConvolutionEngine::maxUserFileBytes)
        return false;

    vantle::dsp::WavData wav;
    const auto maxFrames = (std::uint64_t) (ConvolutionEngine::maxUserSeconds * sampleRate);

    if (! vantle::dsp::parseWav (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), wav, maxFrames))
        return false;

    left = std::move (wav.left);
    right = std::move (wav.right);
    return true;
}
// As JUCE's loader does, so the split response plays like one handed over whole.
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& ir, double from, double to)
{
    if (from == to)
        return ir;

    const auto ratio = from / to;
    juce::AudioBuffer<float> source (ir);
    juce::MemoryAudioSource memory (source, false);
    juce::ResamplingAudioSource resampler (&memory, false, ir.getNumChannels());
    const auto length = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, from);

    juce::AudioBuffer<float> out (ir.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &out, 0, length });
    return out;
}

// JUCE's normalisation: the louder channel's energy scaled to 0.125 squared.
void normalise (juce::AudioBuffer<float>& ir)
{
    float maxEnergy = 0.0f;
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        const auto* p = ir.getReadPointer (c);
        maxEnergy = std::max (maxEnergy, std::accumulate (p, p + ir.getNumSamples(), 0.0f, [] (float sum, float v) { return sum + v * v; }));
    }
    if (maxEnergy >= 1.0e-8f)
        ir.applyGain (0.125f / std::sqrt (maxEnergy));
}

juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& ir, int start, int length)
{
    juce::AudioBuffer<float> out (2, std::max (1, length));
    out.clear();
    for (int c = 0; c < 2; ++c)
        if (length > 0)
            out.copyFrom (c, 0, ir, c, start, length);
    return out;
}

void loadInto (juce::dsp::Convolution& conv, juce::AudioBuffer<float>&& ir, double rate)
{
    conv.loadImpulseResponse (std::move (ir), rate, juce::dsp::Convolution::Stereo::yes,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}
} // namespace

ConvolutionEngine::ConvolutionEngine() = default;

void ConvolutionEngine::prepare (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    scratch.setSize (2, engineBlock);
    tailScratch.setSize (2, engineBlock);

    if (convolution == nullptr)
    {
        loaderQueue = std::make_unique<juce::dsp::ConvolutionMessageQueue>();
        convolution = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize }, *loaderQueue);
        tailConvolution = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { tailStart }, *loaderQueue);
    }

    // Queued before the convolutions are prepared, so that they start with the response.
    if (pendingLoad.has_value())
    {
        const auto request = std::move (*pendingLoad);
        pendingLoad.reset();
        load (request.entry, request.index, sampleRate, request.decay, request.reverse);
    }

    if (! hasImpulseResponse())
    {
        // JUCE's own empty state is an impulse tagged 44.1 kHz, not an identity at other
        // rates; the first real response then fades in from this exact one. Preparing runs
        // the queued loads at once.
        juce::AudioBuffer<float> unit (2, 1);
        unit.setSample (0, 0, 1.0f);
        unit.setSample (1, 0, 1.0f);
        loadInto (*convolution, std::move (unit), sampleRate);
        loadInto (*tailConvolution, part ({}, 0, 0), sampleRate);
    }

    // The zero-latency head does one transform per call, sized by the prepared block, and
    // its partition sums once per block; the stage calls every 64 samples, not per host block.
    const juce::dsp::ProcessSpec engineSpec { sampleRate, (juce::uint32) engineBlock, 2 };
    convolution->prepare (engineSpec);
    tailConvolution->prepare (engineSpec);
    prepared = true;

    // The split point is in samples at the processing rate: at a new rate, rebuild the
    // response from its source rather than let each part be resampled on its own.
    if (hasImpulseResponse() && preparedRate > 0.0 && sampleRate != preparedRate)
        loadResponse (loadedEntry, sampleRate, loadedDecay, loadedReverse);

    preparedRate = sampleRate;
}

void ConvolutionEngine::release()
{
    if (hasImpulseResponse() && ! pendingLoad.has_value())
        pendingLoad = Request { loadedEntry, loadedIndex, loadedDecay, loadedReverse };

    prepared = false;
    hasIR.store (false, std::memory_order_release);
    // The convolutions before their queue: its thread may still hold their retired engines.
    convolution.reset();
    tailConvolution.reset();
    loaderQueue.reset();
    scratch = {};
    tailScratch = {};
    preparedRate = 0.0;

    loadedEntry = {};
    loadedIndex = -1;
    loadedDecay = -1.0f;
    loadedReverse = false;
    loadedKey = {};
}

void ConvolutionEngine::reset()
{
    if (convolution == nullptr)
        return;

    convolution->reset();
    tailConvolution->reset();
}

int ConvolutionEngine::getCurrentIRSize() const noexcept
{
    if (convolution == nullptr)
        return 0;

    const auto head = convolution->getCurrentIRSize();
    const auto tail = tailConvolution->getCurrentIRSize();
    return head == tailStart && tail > 1 ? head + tail : head;
}

juce::File ConvolutionEngine::userFolder()
{
    return vantle::makerFolder().getChildFile ("impulse responses");
}

std::vector<ConvolutionEngine::IrEntry> ConvolutionEngine::listIRs()
{
    std::vector<IrEntry> list;
    list.reserve ((size_t) kNumBuiltInIRs);

    for (int i = 0; i < kNumBuiltInIRs; ++i)
        list.push_back ({ juce::String (kIrOrder[(size_t) i]), i, {} });

    const auto folder = userFolder();

    if (folder.isDirectory())
    {
        // The extension in any case: the pattern alone matches case-sensitively here.
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
        files.removeIf ([] (const juce::File& f) { return ! f.hasFileExtension ("wav"); });
        files.sort();

        for (const auto& f : files)
        {
            const auto name = f.getFileNameWithoutExtension();
            const bool builtInName = std::any_of (kIrOrder.begin(), kIrOrder.end(),
                                                  [&] (const char* n) { return name.equalsIgnoreCase (n); });
            if (! builtInName)
                list.push_back ({ name, -1, f });
        }
    }

    return list;
}

void ConvolutionEngine::loadIR (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse)
{
    if (! std::isfinite (decay))
        return;

    if (! prepared)
    {
        pendingLoad = Request { entry, index, decay, reverse };
        return;
    }

    load (entry, index, sampleRate, decay, reverse);
}

void ConvolutionEngine::load (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse)
{
    const auto key = entry.index >= 0 ? "built in " + juce::String (entry.index) : entry.file.getFullPathName();

    if (key == loadedKey && index == loadedIndex && reverse == loadedReverse && std::abs (decay - loadedDecay) < 0.05f)
        return;

    if (! loadResponse (entry, sampleRate, decay, reverse))
        return;

    loadedEntry = entry;
    loadedIndex = index;
    loadedDecay = decay;
    loadedReverse = reverse;
    loadedKey = key;
}

bool ConvolutionEngine::loadResponse (const IrEntry& entry, double sampleRate, float decay, bool reverse)
{
    Samples left, right;
    double irRate = sampleRate;

    if (entry.index >= 0)
        readBuiltIn (entry.index, left, right, irRate);
    else
        readUserFile (entry.file, sampleRate, left, right);

    if (left.empty() || sampleRate <= 0.0)
        return false;

    const auto keep = std::max (64, (int) (juce::jlimit (0.05f, 1.0f, 0.1f * decay) * (float) left.size()));
    left.resize ((size_t) keep, 0.0f);
    right.resize ((size_t) keep, 0.0f);

    if (reverse)
    {
        std::reverse (left.begin(), left.end());
        std::reverse (right.begin(), right.end());
    }

    juce::AudioBuffer<float> ir (2, keep);
    ir.copyFrom (0, 0, left.data(), keep);
    ir.copyFrom (1, 0, right.data(), keep);

    // Resampled to the convolutions' rate (for them at the same rate, a no-op) and normalised
    // as a whole, then split at tailStart.
    const auto rate = spec.sampleRate;
    ir = resampled (ir, irRate, rate);
    normalise (ir);

    const auto n = ir.getNumSamples();
    const auto headLength = std::min (n, tailStart);
    loadInto (*convolution, part (ir, 0, headLength), rate);
    loadInto (*tailConvolution, part (ir, headLength, n - headLength), rate);
    hasIR.store (true, std::memory_order_release);
    return true;
}

void ConvolutionEngine::processBlock (float* left, float* right, int numSamples, float mixKnob, float widthKnob) noexcept
{
    if (! prepared || ! hasIR.load (std::memory_order_acquire) || left == nullptr || right == nullptr)
        return;

    const float width = juce::jlimit (0.0f, 1.0f, 0.1f * widthKnob);
    const float mix = 0.1f * mixKnob;
    auto* wetL = scratch.getWritePointer (0);
    auto* wetR = scratch.getWritePointer (1);

    for (int offset = 0; offset < numSamples; offset += engineBlock)
    {
        const int m = std::min (engineBlock, numSamples - offset);
        float* l = left + offset;
        float* r = right + offset;

        // A non-finite sample would stay in the partitions for the response's whole length.
        for (int i = 0; i < m; ++i)
        {
            wetL[i] = std::isfinite (l[i]) ? l[i] : 0.0f;
            wetR[i] = std::isfinite (r[i]) ? r[i] : 0.0f;
        }

        tailScratch.copyFrom (0, 0, scratch, 0, 0, m);
        tailScratch.copyFrom (1, 0, scratch, 1, 0, m);
        juce::dsp::AudioBlock<float> head (scratch.getArrayOfWritePointers(), 2, 0, (size_t) m);
        juce::dsp::AudioBlock<float> tail (tailScratch.getArrayOfWritePointers(), 2, 0, (size_t) m);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (head));
        tailConvolution->process (juce::dsp::ProcessContextReplacing<float> (tail));
        head.add (tail);

        for (int i = 0; i < m; ++i)
        {
            const float mid = 0.5f * (wetL[i] + wetR[i]);
            l[i] = mix * (mid + width * (wetL[i] - mid)) + (1.0f - mix) * l[i];
            r[i] = mix * (mid + width * (wetR[i] - mid)) + (1.0f - mix) * r[i];
        }
    }
}
