// Idle cost beside a plain three-band crossover: the built VST3 in its default state and Debian's
// LSP "crossover_stereo" (lsp-plugins-lv2) set to three bands, both hosted through JUCE's classes,
// fed the same stereo noise in the same block size within one run. Chunks of blocks alternate
// between the plug-ins so that the machine's load falls on both alike; the time is the thread's
// CPU time. The crossover runs twice: as it comes (its spectrum analysis on) and with the analysis off.
//
//   kestrune_host_bench [--vst3 <bundle>] [--also <another bundle>] [--seconds <s>] [--rate <Hz>]
// --also hosts a second build of the VST3 in the same run, to compare two builds.
#include <juce_audio_processors/juce_audio_processors.h>

#include <time.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* crossoverUri = "http://lsp-plug.in/plugins/lv2/crossover_stereo";
// A plug-in's turn lasts 16 blocks, and the clock is read only before and after it. That is 1024
// samples at a block size of 64 and 8192 samples at 512, so the cost of reading the clock is
// spread over the whole chunk.
constexpr int blocksPerChunk = 16;

// Counts the calling thread alone: work that a plug-in hands to threads of its own does not show
// up here. Only differences between two readings are meaningful.
double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

// Returns the argument that follows the option's name. The fallback is used both when the option
// is absent and when it comes last with nothing after it.
juce::String argument (const juce::StringArray& args, const char* name, const juce::String& fallback)
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// A plug-in with its own buffer, so channel counts can differ between plug-ins, and the CPU time
// added up by processChunk since the last reset to zero.
struct Hosted
{
    juce::String name;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    double cpuSeconds = 0.0;
};

// Looks the identifier up in the one format whose name matches and creates the first type found.
// Failure in either step prints the reason to stderr and yields null, which main turns into exit
// code 1.
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const juce::String& formatName,
                                                 const juce::String& identifier, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != formatName)
            continue;
        format->findAllTypesForFile (found, identifier);
        // An LV2 identifier is a URI rather than a path. When the first lookup finds nothing, the
        // default LV2 folders are searched and the lookup is made again.
        if (found.isEmpty() && formatName == "LV2")
        {
            format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), false);
            format->findAllTypesForFile (found, identifier);
        }
    }

    if (found.isEmpty())
    {
        std::fprintf (stderr, "%s plug-in not found: %s\n", formatName.toRawUTF8(), identifier.toRawUTF8());
        return nullptr;
    }

    juce::String error;
    auto instance = formats.createPluginInstance (*found.getFirst(), rate, block, error);
    if (instance == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
    return instance;
}

// The name must match exactly, and the parameter itself converts the text to its normalised value.
// An unknown name is reported and returns false, so main stops instead of measuring a wrongly
// configured crossover.
bool setByText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    for (auto* param : instance.getParameters())
    {
        if (param->getName (256) == name)
        {
            param->setValueNotifyingHost (param->getValueForText (text));
            return true;
        }
    }
    std::fprintf (stderr, "no parameter \"%s\"\n", name.toRawUTF8());
    return false;
}

// Three bands split at our default crossover frequencies with the same 24 dB/oct slope.
bool setThreeBands (juce::AudioPluginInstance& crossover, bool analysis)
{
    // The chain stops at the first name that is missing. Slopes 2 and 4 switch on the splits at
    // 500 and 3000 Hz, and slope 6 is off, which leaves three bands.
    bool ok = setByText (crossover, "Frequency range slope 2", "LR4 (24 dB/oct)")
              && setByText (crossover, "Split frequency 2", "500")
              && setByText (crossover, "Frequency range slope 4", "LR4 (24 dB/oct)")
              && setByText (crossover, "Split frequency 4", "3000")
              && setByText (crossover, "Frequency range slope 6", "Off");

    // The call stands before "&& ok" so that all four graphs are tried and each missing name is
    // printed, even after an earlier failure.
    if (! analysis)
        for (const char* graph : { "Input FFT graph enable Left", "Output FFT graph enable Left",
                                   "Input FFT graph enable Right", "Output FFT graph enable Right" })
            ok = setByText (crossover, graph, "0") && ok;
    return ok;
}

// Runs once per block size. The buffer gets at least two channels because processChunk writes to
// channels 0 and 1 whatever the plug-in reports.
void prepare (Hosted& h, double rate, int block)
{
    h.instance->setRateAndBufferSizeDetails (rate, block);
    h.instance->prepareToPlay (rate, block);
    const int channels = std::max ({ 2, h.instance->getTotalNumInputChannels(), h.instance->getTotalNumOutputChannels() });
    h.buffer.setSize (channels, block);
    h.cpuSeconds = 0.0;
}

// The noise holds stereo blocks one after another, each with its left samples first and then its
// right ones. The block number wraps at the end: with 64-sample blocks there are 256 of them, so
// block 259 becomes block 3 and starts at float 384.
void processChunk (Hosted& h, const std::vector<float>& noise, int firstBlock, int block)
{
    juce::MidiBuffer midi;
    const size_t blocksInNoise = noise.size() / (size_t) (2 * block);
    const double start = threadSeconds();
    for (int i = 0; i < blocksPerChunk; ++i)
    {
        const float* chunk = noise.data() + ((size_t) (firstBlock + i) % blocksInNoise) * (size_t) (2 * block);
        // Processing happens in place, so the buffer still holds the last output. Clearing it
        // keeps channels beyond the first two silent at the input.
        h.buffer.clear();
        h.buffer.copyFrom (0, 0, chunk, block);
        h.buffer.copyFrom (1, 0, chunk + block, block);
        h.instance->processBlock (h.buffer, midi);
    }
    h.cpuSeconds += threadSeconds() - start;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the formats and the hosted instances.
    const juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // A VST3 bundle keeps its binary two folders down, in Contents and then an architecture
    // folder, so two steps up lead to the bundle itself.
    const auto defaultBundle = juce::File (KESTRUNE_BENCH_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    const auto bundle = argument (args, "--vst3", defaultBundle.getFullPathName());
    const double seconds = argument (args, "--seconds", "20").getDoubleValue();
    const double rate = argument (args, "--rate", "48000").getDoubleValue();

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the formats added to it.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());

    // The order matters: entry 0 is the reference for the last column of the report, and
    // setThreeBands is applied to entries 1 and 2. The optional build is appended so that these
    // positions stay put.
    std::vector<Hosted> hosted (3);
    hosted[0].name = "Kestrune (VST3, default)";
    hosted[1].name = "LSP crossover, 3 bands";
    hosted[2].name = "LSP crossover, 3 bands, analysis off";
    hosted[0].instance = load (formats, "VST3", bundle, rate, 512);
    hosted[1].instance = load (formats, "LV2", crossoverUri, rate, 512);
    hosted[2].instance = load (formats, "LV2", crossoverUri, rate, 512);
    if (const auto also = argument (args, "--also", {}); also.isNotEmpty())
    {
        hosted.emplace_back();
        hosted.back().name = "Kestrune (VST3, default) from --also";
        hosted.back().instance = load (formats, "VST3", also, rate, 512);
    }
    for (auto& h : hosted)
        if (h.instance == nullptr)
            return 1;
    if (! setThreeBands (*hosted[1].instance, true) || ! setThreeBands (*hosted[2].instance, false))
        return 1;

    std::printf ("%s\n%.0f Hz, %.0f s of stereo noise at -12 dBFS per block size\n\n", bundle.toRawUTF8(), rate, seconds);
    std::printf ("%-6s %-40s %12s %12s %10s\n", "block", "plug-in", "us/block", "core %", "ours/this");

    for (const int block : { 64, 512 })
    {
        // The fixed seed gives the same noise on each run. Samples lie within 0.25 of zero, a peak
        // of about -12 dBFS.
        juce::Random random (7);
        std::vector<float> noise ((size_t) block * 2 * 256);
        for (auto& v : noise)
            v = 0.25f * (2.0f * random.nextFloat() - 1.0f);

        for (auto& h : hosted)
            prepare (h, rate, block);

        // Parameter changes reach the hosted instances with their first blocks; they settle here.
        const int warmUpChunks = (int) (0.5 * rate) / (block * blocksPerChunk) + 1;
        // At 48 kHz this is 24 chunks of 64-sample blocks or 3 chunks of 512-sample blocks, 0.512
        // s of audio either way.
        for (int c = 0; c < warmUpChunks; ++c)
            for (auto& h : hosted)
                processChunk (h, noise, c * blocksPerChunk, block);
        // The warm-up has been added to the totals as well, so they start again from zero.
        for (auto& h : hosted)
            h.cpuSeconds = 0.0;

        const int chunks = std::max (1, (int) (seconds * rate) / (block * blocksPerChunk));
        // The starting plug-in moves on by one per chunk, so none always runs first: with three
        // plug-ins, chunk 1 runs them in the order 1, 2, 0. All get the same noise within a chunk.
        for (int c = 0; c < chunks; ++c)
            for (size_t k = 0; k < hosted.size(); ++k)
                processChunk (hosted[(k + (size_t) c) % hosted.size()], noise, c * blocksPerChunk, block);

        // Uses the audio really processed, not the time asked for: 20 s at 48 kHz and 64-sample
        // blocks round down to 937 chunks, or 19.99 s.
        const double audioSeconds = (double) chunks * blocksPerChunk * block / rate;
        const double blocks = (double) chunks * blocksPerChunk;
        // The last column divides the first plug-in's CPU time by this one's: the first row shows
        // 1.000, and a value below 1 means the first plug-in was the cheaper.
        for (auto& h : hosted)
            std::printf ("%-6d %-40s %12.2f %12.3f %10.3f\n", block, h.name.toRawUTF8(), 1.0e6 * h.cpuSeconds / blocks,
                         100.0 * h.cpuSeconds / audioSeconds, hosted[0].cpuSeconds / h.cpuSeconds);
        std::printf ("\n");

        for (auto& h : hosted)
            h.instance->releaseResources();
    }

    for (auto& h : hosted)
        h.instance.reset();
    return 0;
}
