// The longest built-in response ("XLarge Warm 15.0sec") in one convolution slot of the built LV2,
// beside Debian's x42 zeroconvolv (x42-plugins) playing the same response from a WAV file, both
// hosted through JUCE's LV2 classes at 48 kHz in 64-sample blocks, delivered at the pace of their
// own audio as a host's callback would.
//
// Figures, per plug-in, the median over the runs: the process's CPU time of all threads (the
// plug-ins' own workers with it, the calling thread's inside the calls only) and the calling
// thread's inside the calls alone, in percent of one core over the audio's duration; the mean, p99.9 and worst block. Runs alternate between the two so that the
// machine's load falls on both alike. Memory: a fresh process of this bench hosts one instance,
// then four more, each loaded and played for a second before the next; the growth per instance
// is (RSS with five - RSS with one) / 4.
//
// The response is written out as the slot plays it (decoded and normalised as the engine does;
// 48 kHz, as the processing). The bench stops unless zeroconvolv's impulse response correlates
// with that file and the slot plays the response's tail.
//
//   kestrune_convolution_peer_bench [--lv2 <bundle>] [--runs <n>] [--seconds <s per run>]
// Run it with a throwaway HOME so that no plug-in in ~/.lv2 stands in for the build.
#include "BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
using namespace bench_support;

constexpr const char* kestruneUri = "https://vantle.music/plugins/kestrune";
constexpr const char* peerUri = "http://gareus.org/oss/lv2/zeroconvolv#Stereo";
constexpr const char* peerResponseKey = "http://gareus.org/oss/lv2/zeroconvolv#ir";
constexpr int longestResponse = 28;   // "XLarge Warm 15.0sec"
constexpr double rate = 48000.0;
constexpr int block = 64;

double processSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto toSeconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return toSeconds (usage.ru_utime) + toSeconds (usage.ru_stime);
}

double residentMiB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

//==============================================================================
// The response as the slot plays it: the built-in decoded, full length, at its own 48 kHz, the
// louder channel's energy scaled to 0.125 squared.
juce::AudioBuffer<float> builtInResponse()
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::FileInputStream (juce::File (KESTRUNE_BENCH_RESPONSE_FILE)), true));
    if (reader == nullptr || reader->sampleRate != rate || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> ir (2, (int) reader->lengthInSamples);
    reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const auto* p = ir.getReadPointer (c);
        energy = std::max (energy, std::inner_product (p, p + ir.getNumSamples(), p, 0.0));
    }
    ir.applyGain ((float) (0.125 / std::sqrt (energy)));
    return ir;
}

bool writeWav (const juce::AudioBuffer<float>& ir, const juce::File& file)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
}

//==============================================================================
enum class Kind
{
    kestrune,
    peer
};

const char* nameOf (Kind k) { return k == Kind::kestrune ? "Kestrune, one convolution slot" : "x42 zeroconvolv (Stereo)"; }

struct Host
{
    explicit Host (const juce::File& lv2Bundle)
    {
        auto* format = new juce::LV2PluginFormat();
        formats.addFormat (format);
        format->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false);
    }

    std::unique_ptr<juce::AudioPluginInstance> create (const char* uri)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (found, uri);
        juce::String error;
        auto instance = found.isEmpty() ? nullptr : formats.createPluginInstance (*found.getFirst(), rate, block, error);
        if (instance == nullptr)
            std::fprintf (stderr, "%s: not hosted %s\n", uri, error.toRawUTF8());
        return instance;
    }

    juce::AudioPluginFormatManager formats;
};

// Kestrune's LV2 state is Turtle holding the processor's document as one JUCE base64 literal; the
// slot's type is no parameter, so a host gives a slot the convolution through that document.
bool giveKestruneTheResponse (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto turtle = state.toString();
    const int key = turtle.indexOf ("StateString>");
    const int open = key >= 0 ? turtle.indexOfChar (key, '"') : -1;
    const int close = open >= 0 ? turtle.indexOfChar (open + 1, '"') : -1;
    juce::MemoryBlock bytes;
    if (close < 0 || ! bytes.fromBase64Encoding (turtle.substring (open + 1, close)))
        return false;

    // The plug-in's own fresh document, binary or text.
    std::unique_ptr<juce::XmlElement> document (
        bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "VC2!", 4) == 0
            ? juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()).release()
            : juce::XmlDocument::parse (bytes.toString()).release());
    auto* slots = document != nullptr ? document->getChildByName ("SLOTS") : nullptr;
    if (slots == nullptr)
        return false;
    for (auto* slot : slots->getChildWithTagNameIterator ("SLOT"))
        if (slot->getIntAttribute ("b") == 0 && slot->getIntAttribute ("fx") == 0)
            slot->setAttribute ("type", 16);
    const std::pair<const char*, double> values[] = { { "convMix0_0", 10.0 }, { "convIR0_0", longestResponse },
                                                      { "convDecay0_0", 10.0 }, { "convRev0_0", 0.0 } };
    for (auto* tree : document->getChildWithTagNameIterator ("STATE"))
        for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            for (const auto& [id, value] : values)
                if (param->getStringAttribute ("id") == id)
                    param->setAttribute ("value", value);

    const auto text = document->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    turtle = turtle.replaceSection (open + 1, close - open - 1,
                                    juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding());
    instance.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
    return true;
}

// zeroconvolv takes its response as a path property of its state.
void givePeerTheResponse (juce::AudioPluginInstance& instance, const juce::File& wav)
{
    const auto turtle = juce::String ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                      "<urn:kestrune:bench:peer> a pset:Preset ;\n  lv2:appliesTo <")
                        + peerUri + "> ;\n  state:state [ <" + peerResponseKey + "> <"
                        + juce::URL (wav).toString (false) + "> ] .\n";
    instance.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
}

//==============================================================================
struct Hosted
{
    Kind kind;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    std::vector<double> processPercent, audioPercent, meanUs, p999Us, worstUs;
};

void prepare (Hosted& h)
{
    // JUCE's LV2 host makes a new instance in prepareToPlay: state is given after it.
    h.instance->setRateAndBufferSizeDetails (rate, block);
    h.instance->prepareToPlay (rate, block);
    h.buffer.setSize (std::max ({ 2, h.instance->getTotalNumInputChannels(), h.instance->getTotalNumOutputChannels() }),
                      block);
}

// Plays `seconds` at the pace of the audio; `fill` writes each block's input.
template <typename Fill, typename Take>
void play (Hosted& h, double seconds, Fill&& fill, Take&& take, std::vector<double>* blockUs = nullptr,
           double* audioCpu = nullptr)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (block / rate));
    juce::MidiBuffer midi;
    auto next = clock::now();
    for (int i = 0; i < (int) (seconds * rate / block); ++i)
    {
        std::this_thread::sleep_until (next);
        h.buffer.clear();
        fill (h.buffer, i);
        const double cpu = threadSeconds();
        const auto start = clock::now();
        h.instance->processBlock (h.buffer, midi);
        const auto end = clock::now();
        if (audioCpu != nullptr)
            *audioCpu += threadSeconds() - cpu;
        if (blockUs != nullptr)
            blockUs->push_back (std::chrono::duration<double, std::micro> (end - start).count());
        take (h.buffer, i);
        next += period;
        if (next < end)
            next = end;   // a late block does not make the next ones hurry
    }
}

// The left output for an impulse of 0.5 on both inputs, `seconds` long.
std::vector<float> impulseResponse (Hosted& h, double seconds)
{
    std::vector<float> out;
    play (h, seconds, [] (auto& b, int i) { if (i == 0) { b.setSample (0, 0, 0.5f); b.setSample (1, 0, 0.5f); } },
          [&out] (auto& b, int) { out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block); });
    return out;
}

double levelDb (const std::vector<float>& x, double from, double to)
{
    double sum = 0.0;
    for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / ((to - from) * rate) + 1.0e-30);
}

// Correlation of the output, `lag` samples late, with the response over its first `samples`.
double correlation (const std::vector<float>& out, const float* response, int samples, int lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double x = out[(size_t) (i + lag)], y = response[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xy / std::sqrt (xx * yy + 1.0e-30);
}

// The lag, up to the most a plug-in may report, at which the output best matches the response.
int bestLag (const std::vector<float>& out, const float* response)
{
    int best = 0;
    double bestCorrelation = -1.0;
    for (int lag = 0; lag <= 8192; ++lag)
        if (const double c = correlation (out, response, (int) (0.25 * rate), lag); c > bestCorrelation)
        {
            bestCorrelation = c;
            best = lag;
        }
    return best;
}

// Gives the instance the response and waits (playing, pumping the message loop) until it plays it.
bool setUp (Hosted& h, const juce::File& wav, const juce::AudioBuffer<float>& response, bool quiet)
{
    prepare (h);
    if (h.kind == Kind::kestrune && ! giveKestruneTheResponse (*h.instance))
        return false;
    if (h.kind == Kind::peer)
        givePeerTheResponse (*h.instance, wav);

    // Loaded once an impulse is heard a second later; each probe's tail runs on into the next.
    constexpr double probeSeconds = 2.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    bool loaded = false;
    while (! loaded && std::chrono::steady_clock::now() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        loaded = levelDb (impulseResponse (h, probeSeconds), 1.0, 2.0) > -125.0;
    }
    if (loaded && quiet)
        return true;

    if (loaded)
    {
        // Once the tails have died away, one impulse alone. The slot sits in a band of the
        // plug-in's split, so that its output is the response filtered: heard as the response's
        // level from 1 to 2 s, where silence is some 100 dB lower.
        play (h, response.getNumSamples() / rate + 1.0, [] (auto&, int) {}, [] (auto&, int) {});
        const auto out = impulseResponse (h, probeSeconds);
        const int lag = bestLag (out, response.getReadPointer (0));
        const double corr = correlation (out, response.getReadPointer (0), (int) (rate * probeSeconds) - 8192, lag);
        if (h.kind == Kind::peer ? corr > 0.999 : levelDb (out, 1.0, 2.0) > -125.0)
        {
            std::printf ("  %s: plays the response (level 1-2 s %.1f dB; correlation with the file %.6f, "
                         "%d samples late; latency reported %d)\n",
                         nameOf (h.kind), levelDb (out, 1.0, 2.0), corr, lag, h.instance->getLatencySamples());
            return true;
        }
        std::fprintf (stderr, "%s: correlation with the file %.6f at %d samples late\n", nameOf (h.kind), corr, lag);
    }
    std::fprintf (stderr, "%s: the response did not take\n", nameOf (h.kind));
    return false;
}

void timeRun (Hosted& h, const std::vector<float>& noise, double seconds)
{
    std::vector<double> times;
    double audioCpu = 0.0;
    const double processBefore = processSeconds(), callerBefore = threadSeconds();
    const int blocksInNoise = (int) noise.size() / (2 * block);
    play (h, seconds,
          [&] (auto& b, int i)
          {
              const float* chunk = noise.data() + (size_t) (i % blocksInNoise) * (size_t) (2 * block);
              b.copyFrom (0, 0, chunk, block);
              b.copyFrom (1, 0, chunk + block, block);
          },
          [] (auto&, int) {}, &times, &audioCpu);
    // The pacing's own sleeps and wake-ups are a host's cost: of the calling thread, only its time in the calls.
    const double processCpu = processSeconds() - processBefore - (threadSeconds() - callerBefore) + audioCpu;

    std::sort (times.begin(), times.end());
    h.processPercent.push_back (100.0 * processCpu / seconds);
    h.audioPercent.push_back (100.0 * audioCpu / seconds);
    h.meanUs.push_back (std::accumulate (times.begin(), times.end(), 0.0) / (double) times.size());
    h.p999Us.push_back (times[std::min (times.size() - 1, (size_t) (0.999 * (double) times.size()))]);
    h.worstUs.push_back (times.back());
}

//==============================================================================
// In a process of its own: resident memory with one instance, then with five.
int measureMemory (const juce::File& lv2Bundle, Kind kind, const juce::File& wav)
{
    const auto response = builtInResponse();
    Host host (lv2Bundle);
    std::vector<Hosted> instances;
    double one = 0.0;
    for (int n = 1; n <= 5; ++n)
    {
        instances.push_back ({ kind, host.create (kind == Kind::kestrune ? kestruneUri : peerUri) });
        if (instances.back().instance == nullptr || ! setUp (instances.back(), wav, response, true))
            return 1;
        play (instances.back(), 1.0, [] (auto& b, int) { b.setSample (0, 0, 0.1f); }, [] (auto&, int) {});
        if (n == 1)
            one = residentMiB();
    }
    std::printf ("%.3f %.3f\n", one, residentMiB());
    return 0;
}

bool memoryGrowth (const juce::File& lv2Bundle, Kind kind, const juce::File& wav, double& one, double& five)
{
    juce::ChildProcess child;
    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--memory", kind == Kind::kestrune ? "kestrune" : "peer", "--lv2",
                                      lv2Bundle.getFullPathName(), "--wav", wav.getFullPathName() };
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return false;
    const auto lines = juce::StringArray::fromLines (child.readAllProcessOutput().trim());
    const auto figures = juce::StringArray::fromTokens (lines[lines.size() - 1], " ", {});
    if (child.getExitCode() != 0 || figures.size() != 2)
        return false;
    one = figures[0].getDoubleValue();
    five = figures[1].getDoubleValue();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto args = arguments (argc, argv);

    const auto lv2 = juce::File (argument (args, "--lv2", KESTRUNE_BENCH_LV2_BUNDLE_DIR));
    if (const auto which = argument (args, "--memory", {}); which.isNotEmpty())
        return measureMemory (lv2, which == "kestrune" ? Kind::kestrune : Kind::peer,
                              juce::File (argument (args, "--wav", {})));

    const int runs = std::max (1, argument (args, "--runs", "5").getIntValue());
    const double seconds = argument (args, "--seconds", "10").getDoubleValue();

    const auto response = builtInResponse();
    const juce::TemporaryFile wavFile (".wav");
    const auto wav = wavFile.getFile();
    if (response.getNumSamples() == 0 || ! writeWav (response, wav))
    {
        std::fprintf (stderr, "the built-in response could not be written out\n");
        return 1;
    }
    std::printf ("%s\n\"XLarge Warm 15.0sec\": %.2f s stereo at 48 kHz, written to %s for zeroconvolv\n"
                 "%.0f Hz, %d-sample blocks, stereo noise at -12 dBFS, %d runs of %.0f s each\n",
                 lv2.getFullPathName().toRawUTF8(), response.getNumSamples() / rate, wav.getFullPathName().toRawUTF8(),
                 rate, block, runs, seconds);
    if (runs < 5)
        std::printf ("fewer than 5 runs: the medians are not worth much on a loaded machine\n");

    Host host (lv2);
    std::vector<Hosted> hosted;
    hosted.push_back ({ Kind::kestrune, host.create (kestruneUri) });
    hosted.push_back ({ Kind::peer, host.create (peerUri) });
    for (auto& h : hosted)
        if (h.instance == nullptr || ! setUp (h, wav, response, false))
            return 1;

    juce::Random random (7);
    std::vector<float> noise ((size_t) block * 2 * 1024);
    for (auto& v : noise)
        v = 0.25f * (2.0f * random.nextFloat() - 1.0f);

    for (int run = 0; run < runs; ++run)
        for (size_t k = 0; k < hosted.size(); ++k)
            timeRun (hosted[(k + (size_t) run) % hosted.size()], noise, seconds);

    std::printf ("\n  %-34s %10s %10s %9s %9s %9s %12s\n", "plug-in", "process %", "audio %", "mean us", "p99.9 us",
                 "worst us", "MiB/instance");
    for (auto& h : hosted)
    {
        double one = 0.0, five = 0.0;
        if (! memoryGrowth (lv2, h.kind, wav, one, five))
        {
            std::fprintf (stderr, "%s: the memory run failed\n", nameOf (h.kind));
            return 1;
        }
        std::printf ("  %-34s %10.3f %10.3f %9.2f %9.2f %9.2f %12.2f   (RSS %.1f MiB with one, %.1f with five)\n",
                     nameOf (h.kind), median (h.processPercent), median (h.audioPercent), median (h.meanUs),
                     median (h.p999Us), *std::max_element (h.worstUs.begin(), h.worstUs.end()), (five - one) / 4.0,
                     one, five);
    }
    std::printf ("  process %%: CPU time of all the process's threads, audio %%: the calling thread's, both in %% of one "
                 "core;\n  medians over the runs, worst over all of them\n");

    for (auto& h : hosted)
        h.instance.reset();
    return 0;
}
