/*
 * Loads the built VST3 and LV2 plug-ins into a JUCE host and gives tests the means to drive them,
 * read their state and check their output. One shared PluginHost lies behind host(), so createHost
 * must run before it is used and destroyHost ends it. An instance comes from describing the bundle
 * and then instantiating that description. State helpers unwrap a format's container down to the
 * processor's own bytes, or put other bytes into a container freshly read from the instance.
 * Parameter and state changes need audio blocks and message pumping before they can be observed.
 */
#include "HostSupport.h"

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace host_support
{
namespace
{
constexpr const char* lv2Uri = "https://vantle.music/plugins/kestrune";
constexpr const char* jucePrivateData = "JUCEPrivateData";

std::unique_ptr<PluginHost> theHost;

// A JUCE VST3 appends its bypass data after the processor's bytes: size, payload, size, magic.
size_t processorBytesIn (const juce::MemoryBlock& component)
{
    // The block is read from its end: the 15 magic characters, before them the 8-byte size, then
    // the payload and the first size. With 200 bytes and a stored size of 40, the trailer is 40 +
    // 15 + 16 = 71, so 129 bytes belong to the processor. Without the magic, the whole block
    // counts as the processor's.
    const auto size = component.getSize();
    const auto magicSize = std::strlen (jucePrivateData);
    if (size < magicSize + 2 * sizeof (juce::uint64))
        return size;

    const auto* bytes = static_cast<const char*> (component.getData());
    if (std::memcmp (bytes + size - magicSize, jucePrivateData, magicSize) != 0)
        return size;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
    const auto trailer = privateSize + magicSize + 2 * sizeof (juce::uint64);
    return trailer <= size ? size - (size_t) trailer : size;
}

std::unique_ptr<juce::XmlElement> parseDocument (const void* data, size_t size)
{
    // JUCE's copyXmlToBinary begins its output with these four characters; anything else is read
    // as plain XML text. Both ways give null when no document can be parsed.
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
        return juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    return juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
}

// The LV2 state is Turtle text; the processor's bytes are one JUCE base64 literal in it.
juce::Range<int> lv2StateLiteral (const juce::String& turtle)
{
    // The range covers the text between the quotes, without them. If the key starts at 10 in
    // 'StateString> "QUJD"', the quotes are at 23 and 28 and the result is [24, 28). An empty
    // literal gives an empty range too, so callers treat it like a missing one.
    const int key = turtle.indexOf ("StateString>");
    if (key < 0)
        return {};
    const int open = turtle.indexOfChar (key, '"');
    const int close = open >= 0 ? turtle.indexOfChar (open + 1, '"') : -1;
    if (close < 0)
        return {};
    return { open + 1, close };
}

std::unique_ptr<juce::XmlElement> vst3Wrapper (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}
} // namespace

const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

juce::File vst3Bundle()
{
    // The binary sits in <bundle>/Contents/<architecture>-linux.
    return juce::File (KESTRUNE_HOST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

juce::File lv2Bundle()
{
    return juce::File (KESTRUNE_HOST_LV2_BUNDLE_DIR);
}

PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

std::optional<juce::PluginDescription> PluginHost::describe (Format f, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;

    for (auto* format : formats.getFormats())
    {
        if (f == Format::vst3 && format->getName() == "VST3")
        {
            format->findAllTypesForFile (found, vst3Bundle().getFullPathName());
        }
        else if (f == Format::lv2 && format->getName() == "LV2")
        {
            // An LV2 plug-in is looked up by URI, not by path, so its bundle has to be loaded by
            // this scan first. The flag limits the scan to once per PluginHost.
            if (! lv2BundleLoaded)
                format->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()),
                                               false);
            lv2BundleLoaded = true;
            format->findAllTypesForFile (found, lv2Uri);
        }
    }

    if (found.isEmpty())
    {
        error = juce::String ("no ") + formatName (f) + " plug-in found";
        return std::nullopt;
    }

    // Returned as a copy, because the array deletes its descriptions when it goes out of scope.
    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::create (Format f, double sampleRate, int blockSize,
                                                               juce::String& error)
{
    const auto description = describe (f, error);
    if (! description)
        return nullptr;

    return formats.createPluginInstance (*description, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createOrFail (Format f, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = create (f, sampleRate, blockSize, error);
    // EXPECT records the failure but lets the function return, as ASSERT cannot be used where a
    // value is returned. Callers still have to check for null.
    EXPECT_NE (instance, nullptr) << formatName (f) << ": " << error;
    return instance;
}

PluginHost& host()
{
    jassert (theHost != nullptr);
    return *theHost;
}

void createHost()
{
    theHost = std::make_unique<PluginHost>();
}

void destroyHost()
{
    theHost.reset();
}

void pumpMessages (int milliseconds)
{
    // Runs on the message thread and keeps dispatching for the given time, even when no messages
    // are waiting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    // Set first, so that the instance already reports the new rate and block size while
    // prepareToPlay runs.
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

void processSilence (juce::AudioPluginInstance& instance, int blocks, int size)
{
    // processBlock reads its input from and writes its output to the same buffer, so it needs the
    // larger of the two channel counts.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, size);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        // Cleared before every block, since the buffer still holds the previous block's output.
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

void settle (juce::AudioPluginInstance& instance)
{
    // The second round carries through whatever the first pump set off. The instance must already
    // be prepared, and a call takes at least about 100 ms.
    processSilence (instance, 2);
    pumpMessages (50);
    processSilence (instance, 1);
    pumpMessages (50);
}

std::unique_ptr<juce::XmlElement> processorDocument (juce::AudioPluginInstance& instance, Format f)
{
    if (f == Format::vst3)
    {
        const auto wrapper = vst3Wrapper (instance);
        const auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState")
                                    ? wrapper->getChildByName ("IComponent")
                                    : nullptr;
        if (component == nullptr)
            return nullptr;

        juce::MemoryBlock bytes;
        if (! bytes.fromBase64Encoding (component->getAllSubText().trim()))
            return nullptr;

        // The trailer is cut off here so that the parser sees only the processor's document.
        return parseDocument (bytes.getData(), processorBytesIn (bytes));
    }

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto turtle = state.toString();
    const auto literal = lv2StateLiteral (turtle);
    if (literal.isEmpty())
        return nullptr;

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd())))
        return nullptr;

    return parseDocument (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock wrapProcessorDocument (juce::AudioPluginInstance& instance, Format f,
                                         const juce::XmlElement& document)
{
    // The result is plain XML text without the binary header, so parseDocument would take its text
    // branch for it.
    const auto text = document.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return wrapProcessorBytes (instance, f, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::MemoryBlock wrapProcessorBytes (juce::AudioPluginInstance& instance, Format f, juce::MemoryBlock bytes)
{

    if (f == Format::vst3)
    {
        // The instance's current state serves as the template; nothing is applied to the instance
        // until the caller passes the result to setStateInformation. An empty block means that the
        // template had no place for the bytes.
        auto wrapper = vst3Wrapper (instance);
        auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};

        juce::MemoryBlock current;
        current.fromBase64Encoding (component->getAllSubText().trim());
        const auto ownBytes = processorBytesIn (current);
        // Carries the current trailer over behind the new bytes. With 200 current bytes, 129 of
        // them the processor's, 50 new bytes become 50 + 71 = 121. Without a trailer nothing is
        // appended.
        bytes.append (static_cast<const char*> (current.getData()) + ownBytes, current.getSize() - ownBytes);

        // addTextElement adds to the existing text, so the old base64 has to go first.
        component->deleteAllTextElements();
        component->addTextElement (bytes.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*wrapper, result);
        return result;
    }

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto turtle = state.toString();
    const auto literal = lv2StateLiteral (turtle);
    if (literal.isEmpty())
        return {};

    // Only the text between the quotes is replaced. JUCE's base64 contains neither quotes nor
    // backslashes, so it needs no escaping in Turtle.
    turtle = turtle.replaceSection (literal.getStart(), literal.getLength(), bytes.toBase64Encoding());
    return juce::MemoryBlock (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
}

std::optional<float> paramValue (const juce::XmlElement& document, const juce::String& id)
{
    std::optional<float> result;

    // The last entry wins, as it does on restore.
    std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == id)
                result = (float) child->getDoubleAttribute ("value");
            // Descends after testing the child, so a nested match overrides its parent's. The root
            // element itself is not tested, and no match at all leaves the result empty rather
            // than zero.
            visit (*child);
        }
    };
    visit (document);
    return result;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The first parameter with exactly this name wins; the instance keeps ownership of it.
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

void setNormalised (juce::AudioProcessorParameter& p, float value)
{
    p.setValue (value);
}

SampleCheck checkSamples (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    SampleCheck check;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // Each sample falls into one class, and zeros go to the peak branch. For 0, -0.5, NaN
            // and 1e-40 the result is one non-finite, one subnormal and a peak of 0.5. numSamples
            // must not exceed the buffer's length.
            const auto kind = std::fpclassify (x[i]);
            if (kind == FP_NAN || kind == FP_INFINITE)
                ++check.nonFinite;
            else if (kind == FP_SUBNORMAL)
                ++check.subnormal;
            else
                check.peak = std::max (check.peak, std::abs (x[i]));
        }
    }
    return check;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    // Maps [0, 1) to [-amplitude, amplitude): a draw of 0.25 at amplitude 0.3 gives -0.15. Samples
    // are drawn channel by channel, so the same seed and buffer size repeat the same noise.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}
} // namespace host_support
