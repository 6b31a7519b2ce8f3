// Idle cost beside a plain three-band crossover: the built VST3 and LV2 in their default state and
// Debian's LSP "crossover_stereo" (lsp-plugins-lv2) split in three like ours, once with its spectrum
// analysis off and once with it on, all hosted through JUCE's classes and fed the same stereo noise in
// the same block size. A run times every plug-in over the same stretch of noise, in chunks of blocks
// that alternate between them so that the machine's load falls on all alike; the time is the thread's
// CPU time. Ratios are the median over the runs of each run's own ratio. LSP's settings are applied
// after every prepare and checked there; the bench stops if they did not take.
//
//   kestrune_host_bench [--vst3 <bundle>] [--lv2 <bundle>] [--also <another VST3 bundle>]
//                       [--runs <n>] [--seconds <s per run>] [--rate <Hz>]
// --also hosts a second build of the VST3 in the same run, to compare two builds. Run it with a
// throwaway HOME so that no plug-in in ~/.lv2 stands in for the build.
//
// Instruction counts: under callgrind the bench times nothing; it runs each plug-in alone for --seconds
// of audio per block size and dumps the count of the thread that processes (thread 01) for each one:
//   valgrind --tool=callgrind --collect-atstart=no --separate-threads=yes kestrune_host_bench --seconds 2
//   grep -H -e '^desc: Trigger' -e '^totals:' callgrind.out.*.*-01
// (instructions per block = totals / the blocks named in that dump).
#include "BenchSupport.h"
#include "CrossoverPeer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if __has_include(<valgrind/callgrind.h>)
  #include <valgrind/callgrind.h>
#else
  #define RUNNING_ON_VALGRIND 0
  #define CALLGRIND_TOGGLE_COLLECT
  #define CALLGRIND_DUMP_STATS_AT(name) juce::ignoreUnused (name)
#endif


#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace bench_support;

constexpr const char* kestruneLv2Uri = "https://vantle.music/plugins/kestrune";
// A plug-in's turn lasts 16 blocks, and the clock is read only before and after it. That is 1024
// samples at a block size of 64 and 8192 samples at 512, so the cost of reading the clock is
// spread over the whole chunk.
constexpr int blocksPerChunk = 16;

enum class Kind
{
    ours,
    crossoverPlain,
    crossoverAnalysing
};

struct Hosted
{
    Hosted (juce::String nameIn, Kind kindIn, std::unique_ptr<juce::AudioPluginInstance> instanceIn)
        : name (std::move (nameIn)), kind (kindIn), instance (std::move (instanceIn))
    {
    }

    juce::String name;
    Kind kind;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    double cpuSeconds = 0.0;
    std::vector<double> runSeconds;
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const juce::String& formatName,
                                                 const juce::String& identifier, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == formatName)
            format->findAllTypesForFile (found, identifier);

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

bool prepare (Hosted& h, double rate, int block)
{
    h.instance->setRateAndBufferSizeDetails (rate, block);
    h.instance->prepareToPlay (rate, block);
    const int channels = std::max ({ 2, h.instance->getTotalNumInputChannels(), h.instance->getTotalNumOutputChannels() });
    h.buffer.setSize (channels, block);
    h.cpuSeconds = 0.0;
    h.runSeconds.clear();

    if (h.kind == Kind::ours)
        return true;
    if (crossover_peer::setUpAndCheck (*h.instance, h.kind == Kind::crossoverAnalysing, rate, block))
        return true;
    std::fprintf (stderr, "%s: the settings did not take at %d-sample blocks\n", h.name.toRawUTF8(), block);
    return false;
}

void processChunk (Hosted& h, const std::vector<float>& noise, int firstBlock, int block)
{
    juce::MidiBuffer midi;
    const size_t blocksInNoise = noise.size() / (size_t) (2 * block);
    const double start = threadSeconds();
    for (int i = 0; i < blocksPerChunk; ++i)
    {
        const float* chunk = noise.data() + ((size_t) (firstBlock + i) % blocksInNoise) * (size_t) (2 * block);
        h.buffer.clear();
        h.buffer.copyFrom (0, 0, chunk, block);
        h.buffer.copyFrom (1, 0, chunk + block, block);
        h.instance->processBlock (h.buffer, midi);
    }
    h.cpuSeconds += threadSeconds() - start;
}

void timeRuns (std::vector<Hosted>& hosted, const std::vector<float>& noise, int block, int chunks, int runs)
{
    for (int run = 0; run < runs; ++run)
    {
        for (auto& h : hosted)
            h.cpuSeconds = 0.0;
        for (int c = 0; c < chunks; ++c)
            for (size_t k = 0; k < hosted.size(); ++k)
                processChunk (hosted[(k + (size_t) (c + run)) % hosted.size()], noise, c * blocksPerChunk, block);
        for (auto& h : hosted)
            h.runSeconds.push_back (h.cpuSeconds);
    }
}

void report (const std::vector<Hosted>& hosted, int block, double rate, int chunks, int runs)
{
    const double blocks = (double) chunks * blocksPerChunk;
    const double audioSeconds = blocks * block / rate;

    std::printf ("%d-sample blocks, median of %d runs of %.1f s\n", block, runs, audioSeconds);
    std::printf ("  %-46s %10s %8s %19s\n", "plug-in", "us/block", "core %", "us/block min..max");
    for (const auto& h : hosted)
    {
        const auto [lo, hi] = std::minmax_element (h.runSeconds.begin(), h.runSeconds.end());
        std::printf ("  %-46s %10.2f %8.3f %9.2f..%-9.2f\n", h.name.toRawUTF8(), 1.0e6 * median (h.runSeconds) / blocks,
                     100.0 * median (h.runSeconds) / audioSeconds, 1.0e6 * *lo / blocks, 1.0e6 * *hi / blocks);
    }

    std::printf ("  time ratio, ours / LSP (median of the runs' ratios, min..max)\n");
    for (const auto& ours : hosted)
    {
        if (ours.kind != Kind::ours)
            continue;
        for (const auto& peer : hosted)
        {
            if (peer.kind == Kind::ours)
                continue;
            std::vector<double> ratios;
            for (int r = 0; r < runs; ++r)
                ratios.push_back (ours.runSeconds[(size_t) r] / peer.runSeconds[(size_t) r]);
            const auto [lo, hi] = std::minmax_element (ratios.begin(), ratios.end());
            std::printf ("    %-36s / %-28s %7.3f  %.3f..%.3f\n", ours.name.toRawUTF8(),
                         peer.kind == Kind::crossoverPlain ? "LSP plain split" : "LSP analysing split", median (ratios),
                         *lo, *hi);
        }
    }
    std::printf ("\n");
}

// Under callgrind: each plug-in alone, one dump of the counts per plug-in and block size.
void countInstructions (std::vector<Hosted>& hosted, const std::vector<float>& noise, int block, int chunks)
{
    for (auto& h : hosted)
    {
        CALLGRIND_TOGGLE_COLLECT;
        for (int c = 0; c < chunks; ++c)
            processChunk (h, noise, c * blocksPerChunk, block);
        CALLGRIND_TOGGLE_COLLECT;
        const auto dumpName = juce::String (block) + "-sample blocks x " + juce::String (chunks * blocksPerChunk) + ": "
                              + h.name;
        CALLGRIND_DUMP_STATS_AT (dumpName.toRawUTF8());
        std::printf ("callgrind dump \"%s\"\n", dumpName.toRawUTF8());
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto args = arguments (argc, argv);

    const bool counting = RUNNING_ON_VALGRIND != 0;
    const auto defaultVst3 = juce::File (KESTRUNE_BENCH_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    const auto vst3 = argument (args, "--vst3", defaultVst3.getFullPathName());
    const auto lv2 = juce::File (argument (args, "--lv2", KESTRUNE_BENCH_LV2_BUNDLE_DIR));
    const int runs = counting ? 1 : std::max (1, argument (args, "--runs", "9").getIntValue());
    const double seconds = argument (args, "--seconds", "3").getDoubleValue();
    const double rate = argument (args, "--rate", "48000").getDoubleValue();

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto* lv2Format = new juce::LV2PluginFormat();
    formats.addFormat (lv2Format);
    lv2Format->searchPathsForPlugins (juce::FileSearchPath (lv2.getParentDirectory().getFullPathName()), false);

    std::vector<Hosted> hosted;
    hosted.emplace_back ("Kestrune (VST3, default)", Kind::ours, load (formats, "VST3", vst3, rate, 512));
    hosted.emplace_back ("Kestrune (LV2, default)", Kind::ours, load (formats, "LV2", kestruneLv2Uri, rate, 512));
    hosted.emplace_back ("LSP, 3 bands LR4 500/3k, analysis off", Kind::crossoverPlain,
                         load (formats, "LV2", crossover_peer::uri, rate, 512));
    hosted.emplace_back ("LSP, 3 bands LR4 500/3k, analysis on", Kind::crossoverAnalysing,
                         load (formats, "LV2", crossover_peer::uri, rate, 512));
    if (const auto also = argument (args, "--also", {}); also.isNotEmpty())
        hosted.emplace_back ("Kestrune (VST3, default) from --also", Kind::ours,
                             load (formats, "VST3", also, rate, 512));
    for (auto& h : hosted)
        if (h.instance == nullptr)
            return 1;

    std::printf ("%s\n%s\n%.0f Hz, stereo noise at -12 dBFS\n", vst3.toRawUTF8(), lv2.getFullPathName().toRawUTF8(),
                 rate);
    if (runs < 7 && ! counting)
        std::printf ("fewer than 7 runs: the medians are not worth much on a loaded machine\n");
    std::printf ("\n");

    for (const int block : { 64, 512 })
    {
        juce::Random random (7);
        std::vector<float> noise ((size_t) block * 2 * 256);
        for (auto& v : noise)
            v = 0.25f * (2.0f * random.nextFloat() - 1.0f);

        for (auto& h : hosted)
            if (! prepare (h, rate, block))
                return 1;

        // Parameter changes and anything a plug-in starts on its first blocks settle here.
        const int warmUpChunks = (int) (0.5 * rate) / (block * blocksPerChunk) + 1;
        for (int c = 0; c < warmUpChunks; ++c)
            for (auto& h : hosted)
                processChunk (h, noise, c * blocksPerChunk, block);

        const int chunks = std::max (1, (int) (seconds * rate) / (block * blocksPerChunk));
        if (counting)
        {
            countInstructions (hosted, noise, block, chunks);
        }
        else
        {
            timeRuns (hosted, noise, block, chunks, runs);
            report (hosted, block, rate, chunks, runs);
        }

        for (auto& h : hosted)
            h.instance->releaseResources();
    }

    for (auto& h : hosted)
        h.instance.reset();
    return 0;
}
