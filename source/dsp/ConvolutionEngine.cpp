#include "ConvolutionEngine.h"

#include "KestruneIRs.h"
#include "dsp/ResponseRate.h"
#include "dsp/WavReader.h"
#include "resources/IrNames.h"
#include "platform/MakerFolder.h"

#if KESTRUNE_FFTW
 #include <fftw3.h>
#endif
#if JUCE_LINUX
 #include <climits>
 #include <linux/futex.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace
{
using Samples = std::vector<float>;

std::unique_ptr<juce::AudioFormatReader> openBuiltIn (int number)
{
    const auto resource = juce::String::formatted ("ir%02d_flac", number);
    int size = 0;
    const auto* data = KestruneIRs::getNamedResource (resource.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return {};

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1 || reader->sampleRate <= 0.0
        || (double) reader->lengthInSamples > ConvolutionEngine::maxUserSeconds * reader->sampleRate)
        return {};
    return reader;
}

bool readBuiltIn (juce::AudioFormatReader& reader, Samples& left, Samples& right, double& irRate)
{
    const auto length = (int) reader.lengthInSamples;
    const auto channels = (int) std::min (2u, reader.numChannels);
    juce::AudioBuffer<float> buffer (channels, length);

    if (! reader.read (&buffer, 0, length, 0, true, channels > 1))
        return false;

    left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    const auto* r = buffer.getReadPointer (channels - 1);
    right.assign (r, r + length);
    irRate = reader.sampleRate;
    return true;
}

} // namespace

struct UserResponseSamples
{
    Samples left, right;
    double rate = 0.0;   // 0: the file names no usable rate and plays at the processing rate
};

namespace
{
// Rates a file may name; any other plays at the processing rate, as files did before their
// rate was read.
bool isUsableFileRate (double rate) { return rate >= 1000.0 && rate <= 768000.0; }

std::shared_ptr<const UserResponseSamples> readUserFile (const juce::File& file, double sampleRate)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || sampleRate <= 0.0)
        return {};

    // Refuse oversized files before reading them: a user folder may hold anything.
    if (file.getSize() > ConvolutionEngine::maxUserFileBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) ConvolutionEngine::maxUserFileBytes + 1);

    if ((std::int64_t) bytes.getSize() > ConvolutionEngine::maxUserFileBytes)
        return {};

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto format = vantle::dsp::readWavFormat (data, bytes.getSize());
    if (! format.has_value())
        return {};

    const double fileRate = isUsableFileRate (format->sampleRate) ? format->sampleRate : 0.0;
    const auto maxFrames = (std::uint64_t) (ConvolutionEngine::maxUserSeconds * (fileRate > 0.0 ? fileRate : sampleRate));

    vantle::dsp::WavData wav;
    if (! vantle::dsp::parseWav (data, bytes.getSize(), wav, maxFrames) || wav.left.empty())
        return {};

    auto samples = std::make_shared<UserResponseSamples>();
    samples->left = std::move (wav.left);
    samples->right = std::move (wav.right);
    samples->rate = fileRate;
    return samples;
}

// A user file's samples, for telling responses apart in the shared cache (which then compares
// the samples themselves).
std::string hashOf (const UserResponseSamples& samples)
{
    const auto bytes = [] (const Samples& v) { return std::string_view (reinterpret_cast<const char*> (v.data()), v.size() * sizeof (float)); };
    const auto h = std::hash<std::string_view>() (bytes (samples.left)) ^ (31 * std::hash<std::string_view>() (bytes (samples.right)));
    return std::to_string (h) + " " + std::to_string (samples.left.size()) + " " + std::to_string (samples.rate);
}

// JUCE's normalisation: the louder channel's energy scaled to 0.125 squared.
void normalise (juce::AudioBuffer<float>& ir)
{
    double maxEnergy = 0.0;
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        const auto* p = ir.getReadPointer (c);
        maxEnergy = std::max (maxEnergy, std::accumulate (p, p + ir.getNumSamples(), 0.0, [] (double sum, float v) { return sum + (double) v * v; }));
    }
    if (maxEnergy >= 1.0e-8)
        ir.applyGain ((float) (0.125 / std::sqrt (maxEnergy)));
}

} // namespace

//==============================================================================
// Buffers the transforms run on, aligned for SIMD.
template <typename T>
struct AlignedAllocator
{
    using value_type = T;
    AlignedAllocator() = default;
    template <typename U> AlignedAllocator (const AlignedAllocator<U>&) noexcept {}
    T* allocate (std::size_t count) { return static_cast<T*> (::operator new (count * sizeof (T), std::align_val_t { 64 })); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { 64 }); }
    template <typename U> bool operator== (const AlignedAllocator<U>&) const noexcept { return true; }
};
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

// A real transform of n points between n samples and the n / 2 + 1 bins of their spectrum,
// interleaved (real, imaginary), as FFTW and JUCE both lay them out. The forward transform keeps
// its input; the inverse overwrites the spectrum it reads, and writes the samples to `time`, or
// in the spectrum's place for the sizes that invert in place (time then unused); it is scaled
// by inverseGain. Every buffer is 64-byte aligned. scratch (2n floats) is for JUCE's transform only.
//
// Bins a spectrum takes in the buffers: padded so that every spectrum stays 64-byte aligned.
static constexpr int binStride (int points) noexcept { return (points / 2 + 1 + 7) & ~7; }

// Built for AVX2 as well where the machine has it; a ThreadSanitizer build keeps the plain
// code, as the clones' resolvers run before its runtime starts.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__APPLE__) && ! defined(KESTRUNE_NO_TARGET_CLONES)
 #define KESTRUNE_CPU_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define KESTRUNE_CPU_CLONES
#endif

using Floats8 = float __attribute__ ((vector_size (32)));

#if KESTRUNE_FFTW
// A real transform of n points by way of a complex one of n / 2, whose SIMD code FFTW has where
// its real transforms of the short sizes have little: the samples taken as n / 2 complex ones,
// and the halves' spectra told apart and joined (forward) or made again (inverse) here. With
// X[k] the real transform's bins, Z[k] the complex one's, N = n / 2 and W = exp (-2 pi i k / n):
// forward X[k] = (Z[k] + conj Z[N - k]) / 2 - i W (Z[k] - conj Z[N - k]) / 2; inverse
// Z[k] = (X[k] + conj X[N - k]) + i conj W (X[k] - conj X[N - k]), which FFTW's unscaled inverse
// turns into n times the samples, as its real inverse would. Four bins at a time; twiddles
// holds, for each bin k twice over, W's real part negated in every second float, then its
// imaginary part, each halved for the forward.
KESTRUNE_CPU_CLONES
static void joinHalves (const float* __restrict z, float* __restrict x, const float* __restrict twiddles, int half, bool forward) noexcept
{
    const Floats8 conjugate { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
    const float sumGain = forward ? 0.5f : 1.0f;
    const float* re = twiddles + (forward ? 0 : 4 * half);
    const float* im = re + 2 * half;
    for (int k = 0; k < half; k += 4)
    {
        Floats8 a, b, wr, wi;
        std::memcpy (&a, z + 2 * k, sizeof (a));
        std::memcpy (&b, z + 2 * (half - k - 3), sizeof (b));   // bins N - k - 3 .. N - k
        std::memcpy (&wr, re + 2 * k, sizeof (wr));
        std::memcpy (&wi, im + 2 * k, sizeof (wi));
        const Floats8 c = __builtin_shufflevector (b, b, 6, 7, 4, 5, 2, 3, 0, 1) * conjugate;
        const Floats8 d = a - c;
        const Floats8 swapped = __builtin_shufflevector (d, d, 1, 0, 3, 2, 5, 4, 7, 6);
        const Floats8 out = sumGain * (a + c) + wr * swapped + wi * d;
        std::memcpy (x + 2 * k, &out, sizeof (out));
    }
}
#endif

#if KESTRUNE_FFTW
// FFTW directly, so that no copy sits either side of a transform (its split-array interface,
// tried, runs at half the speed): the forward out of place, the bins landing where they are
// used. The long sizes invert in place, which spares them a buffer as long as the transform and
// runs as fast as out of place at those sizes; the measured ones, where in place is slower, do not.
// Planned on aligned buffers, as every buffer it runs on is, so that it may use its SIMD code.
// Unbuffered plans: FFTW's buffered ones allocate in every transform, which the audio thread
// must not.
class RealFft
{
public:
    static constexpr bool needsScratch = false;

    explicit RealFft (int points) : n (points)
    {
        // Plans are made on the message thread, and by JUCE's FFT wherever it is built.
        static std::once_flag threadSafe;
        std::call_once (threadSafe, [] { fftwf_make_planner_thread_safe(); });

        // The sizes the audio thread transforms are measured (tens of milliseconds, once per
        // process); the larger ones would take seconds to measure and gain little.
        const unsigned flags = (n <= measuredUpTo ? FFTW_MEASURE : FFTW_ESTIMATE) | FFTW_NO_BUFFERING;
        AlignedFloats time ((size_t) n), bins ((size_t) (2 * binStride (n)));
        if (byHalves())
        {
            const int half = n / 2;
            forwardPlan = fftwf_plan_dft_1d (half, complex (time.data()), complex (bins.data()), FFTW_FORWARD, flags);
            inversePlan = fftwf_plan_dft_1d (half, complex (bins.data()), complex (time.data()), FFTW_BACKWARD, flags);
            twiddles.assign ((size_t) (8 * half), 0.0f);
            for (int k = 0; k < half; ++k)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * k / n;
                const float wr = (float) std::cos (angle), wi = (float) std::sin (angle);
                for (int i = 0; i < 2; ++i)
                {
                    const bool odd = i == 1;
                    twiddles[(size_t) (2 * k + i)] = 0.5f * (odd ? -wr : wr);
                    twiddles[(size_t) (2 * half + 2 * k + i)] = 0.5f * wi;
                    twiddles[(size_t) (4 * half + 2 * k + i)] = odd ? wr : -wr;
                    twiddles[(size_t) (6 * half + 2 * k + i)] = wi;
                }
            }
        }
        else
        {
            forwardPlan = fftwf_plan_dft_r2c_1d (n, time.data(), complex (bins.data()), flags);
            inversePlan = fftwf_plan_dft_c2r_1d (n, complex (bins.data()), invertsInPlace() ? bins.data() : time.data(), flags);
        }
        jassert (forwardPlan != nullptr && inversePlan != nullptr);
    }

    ~RealFft()
    {
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
    }

    float inverseGain() const noexcept { return 1.0f / (float) n; }
    bool invertsInPlace() const noexcept { return n > measuredUpTo; }

    void forward (const float* time, float* bins, float*) const noexcept
    {
        if (byHalves())
        {
            // Out of place, FFTW's complex transforms leave their input as it was.
            alignas (64) float z[2 * (maxByHalves / 2 + 4)];
            const int half = n / 2;
            fftwf_execute_dft (forwardPlan, complex (const_cast<float*> (time)), complex (z));
            z[2 * half] = z[0];   // Z[N] is Z[0]
            z[2 * half + 1] = z[1];
            joinHalves (z, bins, twiddles.data(), half, true);
            bins[2 * half] = z[0] - z[1];
            bins[2 * half + 1] = 0.0f;
            return;
        }
        // Out of place, FFTW's real-to-complex transforms leave their input as it was.
        fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (time), complex (bins));
    }

    void inverse (float* bins, float* time, float*) const noexcept
    {
        if (byHalves())
        {
            alignas (64) float z[2 * (maxByHalves / 2 + 4)];
            joinHalves (bins, z, twiddles.data(), n / 2, false);
            fftwf_execute_dft (inversePlan, complex (z), complex (time));
            return;
        }
        fftwf_execute_dft_c2r (inversePlan, complex (bins), invertsInPlace() ? bins : time);
    }

    static constexpr int measuredUpTo = 2048;

private:
    // The head's size (the audio thread's transforms), where FFTW's real transform is at its
    // slowest against its complex one; a transform that short fits the stack.
    static constexpr int maxByHalves = 256;
    bool byHalves() const noexcept { return n <= maxByHalves && n >= 8; }

    static fftwf_complex* complex (float* bins) noexcept { return reinterpret_cast<fftwf_complex*> (bins); }

    const int n;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
    AlignedFloats twiddles;   // for the transforms by halves
    JUCE_DECLARE_NON_COPYABLE (RealFft)
};
#else
class RealFft
{
public:
    static constexpr bool needsScratch = true;

    explicit RealFft (int points) : n (points), fft (juce::roundToInt (std::log2 ((double) points))) {}
    float inverseGain() const noexcept { return 1.0f; }   // JUCE scales the inverse itself
    bool invertsInPlace() const noexcept { return true; }  // by way of scratch

    // JUCE's transform works in place, on room for the whole spectrum: in and out of scratch.
    void forward (const float* time, float* bins, float* scratch) const noexcept
    {
        std::copy (time, time + n, scratch);
        fft.performRealOnlyForwardTransform (scratch, true);
        std::copy (scratch, scratch + n + 2, bins);
    }

    void inverse (float* bins, float*, float* scratch) const noexcept
    {
        std::copy (bins, bins + n + 2, scratch);
        fft.performRealOnlyInverseTransform (scratch);
        std::copy (scratch, scratch + n, bins);
    }

private:
    const int n;
    juce::dsp::FFT fft;
};
#endif

// One transform per size for the whole process, shared by every slot: planned once, and one
// set of twiddle tables in the caches rather than one per slot. Executing is thread-safe.
static const RealFft& fftOfSize (int points)
{
    static std::mutex lock;
    static auto* const plans = new std::map<int, std::unique_ptr<RealFft>>();   // kept until exit
    const std::lock_guard<std::mutex> guard (lock);
    auto& plan = (*plans)[points];
    if (plan == nullptr)
        plan = std::make_unique<RealFft> (points);
    return *plan;
}


// acc += a × b over n interleaved complex bins. Nearly all of the convolution's arithmetic.
KESTRUNE_CPU_CLONES
static void multiplyAdd (float* __restrict acc, const float* __restrict a, const float* __restrict b, int n) noexcept
{
    for (int i = 0; i < 2 * n; i += 2)
    {
        acc[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
        acc[i + 1] += a[i] * b[i + 1] + a[i + 1] * b[i];
    }
}

// out = a × b: the first product of a sum, so that the sum needs no clearing before it.
KESTRUNE_CPU_CLONES
static void multiply (float* __restrict out, const float* __restrict a, const float* __restrict b, int n) noexcept
{
    for (int i = 0; i < 2 * n; i += 2)
    {
        out[i] = a[i] * b[i] - a[i + 1] * b[i + 1];
        out[i + 1] = a[i] * b[i + 1] + a[i + 1] * b[i];
    }
}

// y += x.
KESTRUNE_CPU_CLONES
static void addTo (float* __restrict y, const float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
}

// out = in, with every non-finite sample (infinite or not a number) silenced.
KESTRUNE_CPU_CLONES
static void copyFinite (const float* __restrict in, float* __restrict out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::abs (in[i]) <= std::numeric_limits<float>::max() ? in[i] : 0.0f;
}

// The wet pair blended into the band: its width about its mid, then the mix with the dry band.
KESTRUNE_CPU_CLONES
static void blend (float* l, float* r, const float* __restrict wetL, const float* __restrict wetR, int n, float mix, float width) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float midWet = 0.5f * (wetL[i] + wetR[i]);
        l[i] = mix * (midWet + width * (wetL[i] - midWet)) + (1.0f - mix) * l[i];
        r[i] = mix * (midWet + width * (wetR[i] - midWet)) + (1.0f - mix) * r[i];
    }
}

// y[i] = sum of h[k] x[i - k] for k < taps (a multiple of four), x readable from -(taps - 1)
// to n rounded up to sixteen. Sixteen outputs at a time with four interleaved tap sums keep
// eight vector sums in flight.

// The same for a whole head block of 64 outputs, the case of nearly every call: eight vector
// sums, one for each eight outputs, and each tap broadcast once for all of them, so that a tap
// costs one load of it and a multiply and an add per eight outputs (the input read straight
// into the multiply).
KESTRUNE_CPU_CLONES
static void convolveDirectBlock (const float* __restrict h, const float* __restrict x, float* __restrict y) noexcept
{
    Floats8 s0 {}, s1 {}, s2 {}, s3 {}, s4 {}, s5 {}, s6 {}, s7 {};
    for (int k = 0; k < 64; ++k)
    {
        const float tap = h[k];
        const float* p = x - k;
        Floats8 v0, v1, v2, v3, v4, v5, v6, v7;
        std::memcpy (&v0, p, sizeof (Floats8));   // unaligned loads
        std::memcpy (&v1, p + 8, sizeof (Floats8));
        std::memcpy (&v2, p + 16, sizeof (Floats8));
        std::memcpy (&v3, p + 24, sizeof (Floats8));
        std::memcpy (&v4, p + 32, sizeof (Floats8));
        std::memcpy (&v5, p + 40, sizeof (Floats8));
        std::memcpy (&v6, p + 48, sizeof (Floats8));
        std::memcpy (&v7, p + 56, sizeof (Floats8));
        s0 += tap * v0;
        s1 += tap * v1;
        s2 += tap * v2;
        s3 += tap * v3;
        s4 += tap * v4;
        s5 += tap * v5;
        s6 += tap * v6;
        s7 += tap * v7;
    }
    std::memcpy (y, &s0, sizeof (Floats8));
    std::memcpy (y + 8, &s1, sizeof (Floats8));
    std::memcpy (y + 16, &s2, sizeof (Floats8));
    std::memcpy (y + 24, &s3, sizeof (Floats8));
    std::memcpy (y + 32, &s4, sizeof (Floats8));
    std::memcpy (y + 40, &s5, sizeof (Floats8));
    std::memcpy (y + 48, &s6, sizeof (Floats8));
    std::memcpy (y + 56, &s7, sizeof (Floats8));
}

KESTRUNE_CPU_CLONES
static void convolveDirect (const float* __restrict h, int taps, const float* __restrict x, float* __restrict y, int n) noexcept
{
    for (int i0 = 0; i0 < n; i0 += 16)
    {
        Floats8 a0 {}, a1 {}, b0 {}, b1 {}, c0 {}, c1 {}, d0 {}, d1 {};
        for (int k = 0; k < taps; k += 4)
        {
            const float* p = x + i0 - k;
            Floats8 v[8];
            std::memcpy (v, p, sizeof (Floats8));   // unaligned loads
            std::memcpy (v + 1, p + 8, sizeof (Floats8));
            std::memcpy (v + 2, p - 1, sizeof (Floats8));
            std::memcpy (v + 3, p + 7, sizeof (Floats8));
            std::memcpy (v + 4, p - 2, sizeof (Floats8));
            std::memcpy (v + 5, p + 6, sizeof (Floats8));
            std::memcpy (v + 6, p - 3, sizeof (Floats8));
            std::memcpy (v + 7, p + 5, sizeof (Floats8));
            a0 += h[k] * v[0];
            a1 += h[k] * v[1];
            b0 += h[k + 1] * v[2];
            b1 += h[k + 1] * v[3];
            c0 += h[k + 2] * v[4];
            c1 += h[k + 2] * v[5];
            d0 += h[k + 3] * v[6];
            d1 += h[k + 3] * v[7];
        }
        float sum[16];
        const Floats8 s0 = (a0 + b0) + (c0 + d0), s1 = (a1 + b1) + (c1 + d1);
        std::memcpy (sum, &s0, sizeof (s0));
        std::memcpy (sum + 8, &s1, sizeof (s1));
        std::copy (sum, sum + std::min (16, n - i0), y + i0);
    }
}

//==============================================================================
// A response at one rate, laid out for one split between the audio thread and the worker, as
// far as it never changes once made: its first samples, convolved directly, and the spectra of
// its partitions. Slots playing the same response share one (see ResponseCache).
struct ResponseSpectra
{
    static constexpr int headSize = 64;       // the longest piece a call is cut into
    static constexpr int directTaps = headSize;   // the response's start, convolved directly
    static constexpr int growth = 4;
    static constexpr int numSizes = 6;        // 64 .. 65536

    struct Stage
    {
        int size = 0, offset = 0, count = 0, stride = 0;
        AlignedFloats spectra[2];   // count spectra a channel, each scaled for the inverse transform

        const float* spectrum (int c, int j) const noexcept { return spectra[c].data() + (size_t) (2 * j * stride); }
    };

    // Partitions of backgroundFrom samples and longer run on the worker; the layout is made for it.
    ResponseSpectra (const juce::AudioBuffer<float>& ir, int backgroundFrom, std::shared_ptr<const UserResponseSamples> samples)
        : length (ir.getNumSamples()), layoutFor (backgroundFrom), source (std::move (samples))
    {
        jassert (backgroundFrom > directTaps);
        for (int c = 0; c < 2; ++c)
        {
            const float* h = ir.getReadPointer (std::min (c, ir.getNumChannels() - 1));
            taps[c].assign ((size_t) directTaps, 0.0f);
            std::copy (h, h + std::min (directTaps, length), taps[c].begin());
        }

        // A size the audio thread computes starts one block in: its block's output is due the
        // moment the block is complete. One on the worker starts two blocks in, which leaves
        // the worker that block as its budget. Each size covers up to the next one's start.
        const auto start = [backgroundFrom] (int size) { return size >= backgroundFrom ? 2 * size : size; };
        AlignedFloats work, scratch;
        for (int i = 0, size = directTaps; i < numSizes && start (size) < length; ++i, size *= growth)
        {
            auto& stage = stages.emplace_back();
            stage.size = size;
            stage.offset = start (size);
            const int needed = (length - stage.offset + size - 1) / size;
            stage.count = i + 1 < numSizes ? std::min ((start (size * growth) - stage.offset) / size, needed) : needed;
            stage.stride = binStride (2 * size);

            const auto& fft = fftOfSize (2 * size);
            work.assign ((size_t) (2 * size), 0.0f);
            if (RealFft::needsScratch)
                scratch.assign ((size_t) (4 * size), 0.0f);
            for (int c = 0; c < 2; ++c)
            {
                const float* h = ir.getReadPointer (std::min (c, ir.getNumChannels() - 1));
                stage.spectra[c].assign ((size_t) (2 * stage.stride * stage.count), 0.0f);
                for (int j = 0; j < stage.count; ++j)
                {
                    std::fill (work.begin(), work.end(), 0.0f);
                    const int from = stage.offset + j * size;
                    std::copy (h + from, h + from + std::min (size, length - from), work.begin());
                    auto* bins = stage.spectra[c].data() + (size_t) (2 * j * stage.stride);
                    fft.forward (work.data(), bins, scratch.data());
                    // The inverse's scaling, once here rather than in every block.
                    juce::FloatVectorOperations::multiply (bins, fft.inverseGain(), 2 * stage.stride);
                }
            }
        }
    }

    std::size_t bytes() const noexcept
    {
        std::size_t floats = taps[0].capacity() + taps[1].capacity();
        for (const auto& stage : stages)
            floats += stage.spectra[0].capacity() + stage.spectra[1].capacity();
        return floats * sizeof (float) + sizeof (*this);
    }

    const int length, layoutFor;
    AlignedFloats taps[2];
    std::vector<Stage> stages;
    // A user file's samples it was made from, so that a look-up can tell it from another file
    // that merely hashes alike; none for a built-in.
    const std::shared_ptr<const UserResponseSamples> source;
};

//==============================================================================
// One response at one rate, both channels, with all of its processing state; the response's
// own data, read only, is shared.
class PartitionedConvolver
{
public:
    static constexpr int headSize = ResponseSpectra::headSize;
    static constexpr int directTaps = ResponseSpectra::directTaps;
    static constexpr int outputBlocks = 2;    // a block's output, while the one before it is read
    // A worker's input: a ring of three blocks (the first one repeated after the third), so that
    // every block and the one before it lie side by side for the worker to transform where they
    // are, while the audio thread writes the next.
    static constexpr int inputSlots = 3;

    explicit PartitionedConvolver (std::shared_ptr<const ResponseSpectra> response)
        : data (std::move (response)), irLength (data->length)
    {
        for (auto& l : line)
            l.assign ((size_t) (directTaps - 1 + headSize + 16), 0.0f);
        for (const auto& stage : data->stages)
            levels.push_back (std::make_unique<Level> (stage));

        // Each size's blocks end at their own moments, and each response's at others, so that the
        // audio thread's larger transforms, of one slot or of several, do not land in the same call.
        static std::atomic<int> responses { 0 };
        const int stagger = 5 * headSize * (responses.fetch_add (1, std::memory_order_relaxed) % 4096);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i]->phase = (stagger + 2 * headSize * (int) (i + 1)) % levels[i]->size;
        setBackgroundFrom (data->layoutFor);
        reset();
    }

    // Whether the partitions were laid out for this size's going to the worker.
    bool laidOutFor (int backgroundFrom) const noexcept { return data->layoutFor == backgroundFrom; }

    const std::shared_ptr<const UserResponseSamples>& source() const noexcept { return data->source; }

    int length() const noexcept { return irLength; }

    // Partitions of this size and longer run on the worker, except those laid out to start one
    // block in, which leave the worker no time. Only while neither the audio thread nor the
    // worker runs it (it allocates).
    void setBackgroundFrom (int size)
    {
        for (auto& level : levels)
            level->setBackground (level->size >= size && level->offset >= 2 * level->size);
    }

    std::size_t bytes() const noexcept
    {
        std::size_t total = data->bytes() + (line[0].capacity() + line[1].capacity()) * sizeof (float);
        for (const auto& level : levels)
            total += level->bytes();
        return total;
    }

    // Only while neither the audio thread nor the worker runs it.
    void reset() noexcept
    {
        position = 0;
        for (auto& l : line)
            std::fill (l.begin(), l.end(), 0.0f);
        for (auto& level : levels)
            level->reset();
    }

    // Audio thread. Returns whether it handed the worker a block.
    bool process (const float* inL, const float* inR, float* outL, float* outR, int n, std::atomic<std::uint64_t>& late, bool offline) noexcept
    {
        bool handedOver = false;
        for (int done = 0; done < n;)
        {
            // Every size is a multiple of the head's, so a piece inside one head block sits inside
            // one block of every size.
            const int within = (int) (position % headSize);
            const int m = std::min (n - done, headSize - within);
            const float* in[2] { inL + done, inR + done };
            float* out[2] { outL + done, outR + done };

            processDirect (in, out, m);

            const auto end = position + m;
            for (auto& levelPointer : levels)
            {
                auto& level = *levelPointer;
                level.addOutput (position + level.phase, out, m, late, offline);
                level.takeInput (position + level.phase, in, m, offline);
                if (! level.background)
                    level.sumEarlierPartitions (position + level.phase, m);
                if ((end + level.phase) % level.size == 0)
                {
                    const auto block = (end + level.phase) / level.size - 1;
                    if (level.background)
                    {
                        level.handOver (block);
                        handedOver = true;
                    }
                    else
                    {
                        level.compute (block);
                    }
                }
            }
            position = end;
            done += m;
        }
        return handedOver;
    }

    // Worker: the size with a block waiting, shortest first (its output is due soonest), or 0.
    int waitingSize() const noexcept
    {
        for (const auto& level : levels)
            if (level->background && level->done.load (std::memory_order_relaxed) < level->issued.load (std::memory_order_acquire))
                return level->size;
        return 0;
    }

    // Worker: the next piece of work of the given size.
    void runWaiting (int size) noexcept
    {
        for (auto& level : levels)
            if (level->size == size)
                level->computeStep();
    }

private:
    struct Level
    {
        explicit Level (const ResponseSpectra::Stage& stage)
            : size (stage.size), offset (stage.offset), count (stage.count), stride (stage.stride),
              spectra (stage), fft (&fftOfSize (2 * size))
        {
            if (RealFft::needsScratch)
                scratch.assign ((size_t) (4 * size), 0.0f);
            if (! fft->invertsInPlace())
                work.assign ((size_t) (2 * size), 0.0f);
            for (int c = 0; c < 2; ++c)
            {
                history[c].assign ((size_t) (2 * stride * count), 0.0f);
                output[c].assign ((size_t) (outputBlocks * size), 0.0f);
                if (offset >= 2 * size)   // it may go to the worker
                    jobInput[c].assign ((size_t) ((inputSlots + 1) * size), 0.0f);
            }
        }

        float* spectrum (AlignedFloats& v, int j) noexcept { return v.data() + (size_t) (2 * j * stride); }

        std::size_t bytes() const noexcept
        {
            std::size_t floats = work.capacity() + scratch.capacity() + acc.capacity();
            for (int c = 0; c < 2; ++c)
                floats += history[c].capacity() + window[c].capacity() + output[c].capacity() + jobInput[c].capacity()
                          + pending[c].capacity();
            return floats * sizeof (float) + sizeof (*this);
        }

        void reset() noexcept
        {
            for (int c = 0; c < 2; ++c)
                for (auto* v : { &history[c], &window[c], &output[c], &jobInput[c], &pending[c] })
                    std::fill (v->begin(), v->end(), 0.0f);
            head = 0;
            step = 0;
            summed = 0;
            inputBlock = -1;
            inputOpen = false;
            issued.store (0, std::memory_order_relaxed);
            taken.store (0, std::memory_order_relaxed);
            done.store (0, std::memory_order_relaxed);
            for (auto& s : jobSeq)
                s.store (-1, std::memory_order_relaxed);
        }

        // Partition j's product with input slot `slot` over bins [k, k + n), into the sum: the
        // first product of a sum is written, the others added, so that no sum is cleared first.
        void product (float* sum, int c, int j, int slot, int k, int n, bool first) noexcept
        {
            const auto* a = spectra.spectrum (c, j) + 2 * k;
            const auto* b = spectrum (history[c], slot) + 2 * k;
            if (first)
                multiply (sum + 2 * k, a, b, n);
            else
                multiplyAdd (sum + 2 * k, a, b, n);
        }

        // The previous block and this one → the newest input spectrum.
        void transformInput (const float* input, int c) noexcept
        {
            fft->forward (input, spectrum (history[c], head), scratch.data());
        }

        // The sum's inverse (which uses up the sum) → the block's output slot; then the window
        // keeps this block's input for the next one.
        void finish (float* sum, int c, std::int64_t block) noexcept
        {
            fft->inverse (sum, work.data(), scratch.data());
            const float* time = fft->invertsInPlace() ? sum : work.data();
            std::copy (time + size, time + 2 * size, output[c].begin() + (std::ptrdiff_t) ((block % outputBlocks) * size));
        }

        void keepInput (int c) noexcept
        {
            std::copy (window[c].begin() + size, window[c].end(), window[c].begin());
        }

        // Adds the sum of every partition times its input spectrum, newest input at slot
        // `newest`, over one stretch of bins: the sum stays in the nearest cache while the
        // spectra stream past once.
        static constexpr int stretch = 1024;
        int numStretches() const noexcept { return (stride + stretch - 1) / stretch; }

        void accumulateStretch (int c, int newest, int which) noexcept
        {
            const int k = which * stretch;
            const int n = std::min (stretch, stride - k);
            for (int j = 0; j < count; ++j)
                product (acc.data(), c, j, (newest - j + count) % count, k, n, j == 0);
        }

        // Moves the partition to or from the worker, with the sums it then needs: the audio
        // thread's of the earlier partitions for both channels, or the worker's of one channel;
        // and the audio thread's input window.
        void setBackground (bool onWorker)
        {
            jassert (! onWorker || ! jobInput[0].empty());
            background = onWorker;
            for (auto& w : window)
                w.assign (onWorker ? 0 : (size_t) (2 * size), 0.0f);
            for (auto& p : pending)
                p.assign (onWorker ? 0 : (size_t) (2 * stride), 0.0f);
            acc.assign (onWorker ? (size_t) (2 * stride) : 0, 0.0f);
            summed = 0;
        }

        // Audio thread, while a block fills: the sum of the partitions past the first, which
        // need only earlier blocks' spectra, a share at a time in proportion to the block filled,
        // so that the call completing the block has only its own transforms and the first
        // partition left.
        void sumEarlierPartitions (std::int64_t where, int m) noexcept
        {
            const int total = 2 * (count - 1);
            const bool completes = (where + m) % size == 0;
            const int due = completes ? total : (int) ((std::int64_t) total * (where % size + m) / size);
            for (; summed < due; ++summed)
            {
                const int c = summed / (count - 1), j = 1 + summed % (count - 1);
                // head is the slot of the previous block, which partition 1 meets.
                product (pending[c].data(), c, j, (head + 1 - j + count) % count, 0, stride, j == 1);
            }
        }

        // Overlap-save of one block: window holds the previous and this block's input.
        void compute (std::int64_t block) noexcept
        {
            head = (head + 1) % count;
            summed = 0;
            for (int c = 0; c < 2; ++c)
            {
                transformInput (window[c].data(), c);
                product (pending[c].data(), c, 0, head, 0, stride, count == 1);
                finish (pending[c].data(), c, block);
                keepInput (c);
            }
        }

        // Positions here are the level's own: the stream's plus its phase. A worker's block is
        // written straight into its input slot, so that handing it over copies nothing; when
        // the worker has fallen so far behind that it has not taken the slot's previous block
        // yet, the block is dropped (played as silence).
        void takeInput (std::int64_t where, const float* const* in, int m, bool offline) noexcept
        {
            const auto at = (size_t) (where % size);
            if (! background)
            {
                for (int c = 0; c < 2; ++c)
                    std::copy (in[c], in[c] + m, window[c].begin() + size + (std::ptrdiff_t) at);
                return;
            }

            // The slot held the block three before, which the worker last read with the block
            // after it: that one must have been taken.
            const auto block = where / size;
            if (block != inputBlock)
            {
                if (offline)
                    while (taken.load (std::memory_order_acquire) < block - 1)
                        std::this_thread::yield();
                inputBlock = block;
                inputOpen = taken.load (std::memory_order_acquire) >= block - 1;
            }
            if (! inputOpen)
                return;
            const auto slot = (size_t) (block % inputSlots);
            for (int c = 0; c < 2; ++c)
            {
                std::copy (in[c], in[c] + m, jobInput[c].begin() + (std::ptrdiff_t) (slot * (size_t) size + at));
                if (slot == 0)
                    std::copy (in[c], in[c] + m, jobInput[c].begin() + (std::ptrdiff_t) ((size_t) inputSlots * (size_t) size + at));
            }
        }

        // The worker writes a block's output while the one before it is read: the audio thread
        // reads block b during the stream's block b + 2, when the worker cannot yet have been
        // handed block b + 2, so two slots suffice.
        void addOutput (std::int64_t where, float* const* out, int m, std::atomic<std::uint64_t>& late, bool offline) const noexcept
        {
            if (where < offset)
                return;
            const auto block = (where - offset) / size;
            const auto at = (size_t) ((block % outputBlocks) * size + (where - offset) % size);
            if (background && done.load (std::memory_order_acquire) <= block)
            {
                if (! offline)
                {
                    late.fetch_add (1, std::memory_order_relaxed);
                    return;
                }
                while (done.load (std::memory_order_acquire) <= block)
                    std::this_thread::yield();
            }
            for (int c = 0; c < 2; ++c)
                addTo (out[c], output[c].data() + at, m);
        }

        // Audio thread: the block is complete.
        void handOver (std::int64_t block) noexcept
        {
            if (inputOpen && inputBlock == block)
                jobSeq[(size_t) (block % inputSlots)].store (block, std::memory_order_release);
            issued.store (block + 1, std::memory_order_release);
        }

        // Worker: the next piece of the oldest block handed over (a transform, or one stretch of
        // the sum), so that a shorter size's block, due sooner, can be taken up between pieces.
        void computeStep() noexcept
        {
            const auto block = done.load (std::memory_order_relaxed);
            if (block >= issued.load (std::memory_order_acquire))
                return;

            // Both channels' transforms first, which frees the block before for the audio thread;
            // then each channel's sum and inverse.
            const int perChannel = numStretches() + 1;
            if (step < 2)
            {
                const auto slot = (size_t) (block % inputSlots);
                if (step == 0)
                {
                    head = (head + 1) % count;
                    // A block dropped for want of time is played as silence.
                    if (jobSeq[slot].load (std::memory_order_acquire) != block)
                        for (auto& input : jobInput)
                        {
                            std::fill_n (input.begin() + (std::ptrdiff_t) (slot * (size_t) size), size, 0.0f);
                            if (slot == 0)
                                std::fill_n (input.begin() + (std::ptrdiff_t) ((size_t) inputSlots * (size_t) size), size, 0.0f);
                        }
                }
                const auto previous = (slot + inputSlots - 1) % inputSlots;
                transformInput (jobInput[step].data() + previous * (size_t) size, step);
                if (step == 1)
                    taken.store (block + 1, std::memory_order_release);
            }
            else if (const int c = (step - 2) / perChannel, piece = (step - 2) % perChannel; piece < numStretches())
            {
                accumulateStretch (c, head, piece);
            }
            else
            {
                finish (acc.data(), c, block);
            }

            if (++step == 2 + 2 * perChannel)
            {
                step = 0;
                done.store (block + 1, std::memory_order_release);
            }
        }

        const int size, offset, count, stride;
        int phase = 0;   // where its blocks end, as an offset in samples (a multiple of the head's)
        bool background = false;
        const ResponseSpectra::Stage& spectra;   // the partitions'
        const RealFft* fft;
        // Input spectra (a ring of count); the previous and this block's input, on the audio
        // thread, or the worker's ring of input blocks.
        AlignedFloats history[2], window[2], output[2], jobInput[2];
        AlignedFloats pending[2];   // the audio thread's sum of the earlier partitions
        std::int64_t inputBlock = -1;   // the audio thread's: the block its input is written for
        bool inputOpen = false;
        AlignedFloats work, scratch, acc;   // work: the inverse's samples, for a size that does not invert in place
        int head = 0;
        int step = 0;   // the worker's: the next piece of its block
        int summed = 0; // the audio thread's: pieces of the earlier partitions' sum done for this block
        std::array<std::atomic<std::int64_t>, inputSlots> jobSeq {};
        // Blocks handed over, whose input the worker has taken, and finished.
        std::atomic<std::int64_t> issued { 0 }, taken { 0 }, done { 0 };
    };

    // The response's first samples, with no latency: the line holds the previous taps - 1
    // inputs, then this piece.
    void processDirect (const float* const* in, float* const* out, int m) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            float* x = line[c].data() + directTaps - 1;
            std::copy (in[c], in[c] + m, x);
            static_assert (directTaps == 64 && headSize == 64);
            if (m == headSize)
                convolveDirectBlock (data->taps[c].data(), x, out[c]);
            else
                convolveDirect (data->taps[c].data(), directTaps, x, out[c], m);
            std::copy (line[c].begin() + m, line[c].begin() + m + directTaps - 1, line[c].begin());
        }
    }

    const std::shared_ptr<const ResponseSpectra> data;
    const int irLength;
    std::vector<float> line[2];
    std::vector<std::unique_ptr<Level>> levels;
    std::int64_t position = 0;
};

//==============================================================================
// Every slot's responses by what they are made from, so that slots playing the same response at
// the same rate share one set of spectra. Held weakly: the spectra go with the last convolver
// that plays them (deleted off the audio thread, as every convolver is). Only loads look it up.
class ResponseCache
{
public:
    struct Key
    {
        std::string source;   // a built-in's number, or a user file's samples' hash
        int kept = 0;
        bool reverse = false;
        double rate = 0.0;
        int layout = 0;

        bool operator< (const Key& other) const
        {
            return std::tie (source, kept, reverse, rate, layout)
                 < std::tie (other.source, other.kept, other.reverse, other.rate, other.layout);
        }
    };

    static ResponseCache& instance()
    {
        static auto* const cache = new ResponseCache();   // kept until exit: convolvers may outlive statics
        return *cache;
    }

    // The spectra for `key`, made by `make` (outside the lock, so that loads of other responses
    // go on meanwhile) unless another slot has them; `samples` are a user file's, checked against
    // those the spectra were made from.
    template <typename Make>
    std::shared_ptr<const ResponseSpectra> find (const Key& key, const UserResponseSamples* samples, Make&& make)
    {
        if (auto shared = lookUp (key, samples))
            return shared;

        std::shared_ptr<const ResponseSpectra> made = make();
        if (made == nullptr)
            return {};

        const std::lock_guard<std::mutex> guard (lock);
        auto& entry = entries[key];
        if (auto other = entry.lock(); other != nullptr)
            return madeFrom (*other, samples) ? other : made;   // made meanwhile by another load
        entry = made;
        return made;
    }

    std::size_t liveResponses()
    {
        const std::lock_guard<std::mutex> guard (lock);
        sweep();
        return entries.size();
    }

private:
    std::shared_ptr<const ResponseSpectra> lookUp (const Key& key, const UserResponseSamples* samples)
    {
        const std::lock_guard<std::mutex> guard (lock);
        sweep();
        const auto found = entries.find (key);
        auto shared = found != entries.end() ? found->second.lock() : nullptr;
        return shared != nullptr && madeFrom (*shared, samples) ? shared : nullptr;
    }

    static bool madeFrom (const ResponseSpectra& spectra, const UserResponseSamples* samples)
    {
        if (samples == nullptr || spectra.source == nullptr)
            return samples == nullptr && spectra.source == nullptr;
        return spectra.source.get() == samples
            || (spectra.source->rate == samples->rate && spectra.source->left == samples->left
                && spectra.source->right == samples->right);
    }

    void sweep()
    {
        std::erase_if (entries, [] (const auto& entry) { return entry.second.expired(); });
    }

    std::mutex lock;
    std::map<Key, std::weak_ptr<const ResponseSpectra>> entries;
};

namespace
{
// A block of a size may go to the worker when it leaves the worker at least three host blocks
// and some 5 ms: from 256 samples at 48 kHz, the size after the head's, which leaves the audio
// thread only the direct taps and the head's partitions; at higher rates a 256-sample block
// would leave the worker too short a time for the long sizes' transforms it may be in.
int backgroundSizeFor (int maximumBlockSize, double sampleRate)
{
    const int block = juce::nextPowerOfTwo (juce::jmax (64, maximumBlockSize));
    int shortest = 4 * PartitionedConvolver::headSize;
    while (shortest < 0.005 * sampleRate)
        shortest *= ResponseSpectra::growth;
    return juce::jmax (shortest, 4 * block);
}
} // namespace

//==============================================================================
ConvolutionEngine::ConvolutionEngine() = default;

ConvolutionEngine::~ConvolutionEngine()
{
    stopWorker();
    freeAll();
}

void ConvolutionEngine::prepare (double sampleRate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> guard (control);
    prepareLocked (sampleRate, maximumBlockSize);
}

void ConvolutionEngine::prepareIfUnprepared (double sampleRate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> guard (control);
    if (! isPrepared())
        prepareLocked (sampleRate, maximumBlockSize);
}

void ConvolutionEngine::prepareLocked (double sampleRate, int maximumBlockSize)
{
    stopWorker();

    const bool rateChanged = preparedRate > 0.0 && sampleRate != preparedRate;
    spec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    preparedRate = sampleRate;
    preparedBlock = (int) spec.maximumBlockSize;
    scratch.setSize (6, PartitionedConvolver::headSize);
    fadeLength = juce::jmax (1, juce::roundToInt (fadeSeconds * sampleRate));

    // No audio meanwhile: what was on its way plays at once, without a crossfade.
    fading = false;
    delete fadingFrom.exchange (nullptr);
    delete std::exchange (toRetire, nullptr);
    delete retired.exchange (nullptr);
    if (auto* next = incoming.exchange (nullptr))
        delete live.exchange (next);
    const bool layoutChanged = live.load() != nullptr && ! live.load()->laidOutFor (backgroundSizeFor (preparedBlock, spec.sampleRate));

    prepared.store (true, std::memory_order_release);

    if (pendingLoad.has_value())
    {
        const auto request = std::move (*pendingLoad);
        pendingLoad.reset();
        load (request.entry, request.index, sampleRate, request.decay, request.reverse, request.samples);
    }
    else if ((rateChanged || layoutChanged) && hasImpulseResponse())
    {
        // Partitions are in samples at the processing rate, and laid out for the block size:
        // rebuild from the source.
        if (auto rebuilt = build (loadedEntry, sampleRate, loadedDecay, loadedReverse, loadedSamples))
            install (std::move (rebuilt));
    }

    if (auto* next = incoming.exchange (nullptr))
        delete live.exchange (next);

    if (auto* current = live.load())
    {
        current->setBackgroundFrom (backgroundSizeFor (preparedBlock, spec.sampleRate));
        current->reset();
    }
    currentSize.store (live.load() != nullptr ? live.load()->length() : 0, std::memory_order_release);
   #if JUCE_LINUX
    // A quarter of the shortest size on the worker: a block of it still has three quarters of its time.
    napSize = backgroundSizeFor (preparedBlock, sampleRate);
    napLength = std::chrono::nanoseconds ((std::int64_t) (1.0e9 * napSize / napsPerBlock / sampleRate));
   #endif
    startWorker();
}

void ConvolutionEngine::release()
{
    const std::lock_guard<std::mutex> guard (control);

    if (hasImpulseResponse() && ! pendingLoad.has_value())
        pendingLoad = Request { loadedEntry, loadedIndex, loadedDecay, loadedReverse, loadedSamples };

    stopWorker();
    freeAll();
    prepared.store (false, std::memory_order_release);
    hasIR.store (false, std::memory_order_release);
    currentSize.store (0, std::memory_order_release);
    scratch = {};
    preparedRate = 0.0;
    preparedBlock = 0;

    loadedEntry = {};
    loadedSamples.reset();
    loadedIndex = -1;
    loadedDecay = -1.0f;
    loadedReverse = false;
    loadedKey = {};
}

void ConvolutionEngine::reset()
{
    const std::lock_guard<std::mutex> guard (control);
    if (! isPrepared())
        return;

    stopWorker();
    fading = false;
    delete fadingFrom.exchange (nullptr);
    delete std::exchange (toRetire, nullptr);
    delete retired.exchange (nullptr);
    if (auto* current = live.load())
        current->reset();
    startWorker();
}

void ConvolutionEngine::freeAll()
{
    fading = false;
    for (auto* p : { &incoming, &retired, &live, &fadingFrom })
        delete p->exchange (nullptr);
    delete std::exchange (toRetire, nullptr);
}

std::size_t ConvolutionEngine::currentResponseBytes() const noexcept
{
    const auto* current = live.load (std::memory_order_acquire);
    return current != nullptr ? current->bytes() : 0;
}

bool ConvolutionEngine::workerBusy() const noexcept
{
    for (const auto* c : { live.load (std::memory_order_acquire), fadingFrom.load (std::memory_order_acquire) })
        if (c != nullptr && c->waitingSize() > 0)
            return true;
    return false;
}

//==============================================================================
void ConvolutionEngine::startWorker()
{
    if (worker.joinable())
        return;
    stopRequested.store (false);
    worker = std::thread ([this] { runWorker(); });
}

void ConvolutionEngine::stopWorker()
{
    if (! worker.joinable())
        return;
    stopRequested.store (true);
    wake.fetch_add (1, std::memory_order_release);
    notifyWorker (true);
    worker.join();
}

// The worker sleeps on `wake`, which every post moves on, so that a post made after the worker
// read the count but before it slept makes the sleep return at once. On Linux it is a futex,
// which also naps with a timeout; elsewhere the standard wait, with no naps.
void ConvolutionEngine::waitForPost (std::uint32_t seen, std::chrono::nanoseconds timeout) noexcept
{
   #if JUCE_LINUX
    static_assert (sizeof (wake) == sizeof (std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free);
    const timespec t { (time_t) (timeout.count() / 1000000000), (long) (timeout.count() % 1000000000) };
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&wake), FUTEX_WAIT_PRIVATE, seen, timeout.count() > 0 ? &t : nullptr, nullptr, 0);
   #else
    jassert (timeout.count() == 0);
    wake.wait (seen, std::memory_order_acquire);
   #endif
}

void ConvolutionEngine::notifyWorker (bool all) noexcept
{
   #if JUCE_LINUX
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&wake), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
   #else
    if (all)
        wake.notify_all();
    else
        wake.notify_one();
   #endif
}

// Audio thread, once a block or a retired response is handed over. A worker that is awake (or
// napping, in real time) finds the hand-off by itself, so that only one that said it is going to
// sleep costs the audio thread a system call. The fence pairs with the worker's before it looks
// for work a last time: either the worker sees the hand-off, or this sees that it sleeps.
void ConvolutionEngine::wakeWorker (bool offline) noexcept
{
    std::atomic_thread_fence (std::memory_order_seq_cst);
    // Offline, the call may wait for the block at once: a napping worker is woken too.
    if (offline || workerSleeping.load (std::memory_order_relaxed))
    {
        wake.fetch_add (1, std::memory_order_release);
        notifyWorker (false);
    }
}

bool ConvolutionEngine::workToDo() const noexcept
{
    return retired.load (std::memory_order_acquire) != nullptr || workerBusy();
}

void ConvolutionEngine::runWorker()
{
   #if JUCE_LINUX
    pthread_setname_np (pthread_self(), "kestrune conv");
   #endif
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    using clock = std::chrono::steady_clock;
    auto lastWork = clock::now();
    // When a block of the shortest size was last found after a nap: the next one comes a block
    // later, so that the worker naps through most of that at once.
    auto lastShortest = clock::time_point();
    bool idle = false;
    for (;;)
    {
        // The count before the stop flag: a stop made after this check has moved the count past
        // `seen`, so the wait below returns at once rather than sleeping through it.
        const auto seen = wake.load (std::memory_order_acquire);
        if (stopRequested.load (std::memory_order_acquire))
            break;
        delete retired.exchange (nullptr, std::memory_order_acq_rel);

        // The two responses that play (one while crossfading from it); the shorter size first.
        PartitionedConvolver* best = nullptr;
        int bestSize = 0;
        for (auto* c : { live.load (std::memory_order_acquire), fadingFrom.load (std::memory_order_acquire) })
            if (c != nullptr)
                if (const int size = c->waitingSize(); size > 0 && (best == nullptr || size < bestSize))
                {
                    best = c;
                    bestSize = size;
                }

        if (best != nullptr)
        {
            lastWork = clock::now();
            if (std::exchange (idle, false) && bestSize == napSize)
                lastShortest = lastWork;
            best->runWaiting (bestSize);
            continue;
        }

        // While blocks keep coming, naps short enough to leave a block most of its time, which
        // the audio thread need not wake it from (the first one after a block of the shortest
        // size until a nap before the next is due); once none has come for some naps, a sleep
        // that the next hand-off ends.
        idle = true;
        if (const auto now = clock::now(); napLength.count() > 0 && now - lastWork < napsBeforeSleep * napLength)
        {
            const auto nextShortest = lastShortest + (napsPerBlock - 1) * napLength;
            waitForPost (seen, std::max<clock::duration> (napLength, nextShortest - now));
            continue;
        }

        workerSleeping.store (true, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const auto before = wake.load (std::memory_order_acquire);
        if (! stopRequested.load (std::memory_order_acquire) && ! workToDo())
            waitForPost (before, {});
        workerSleeping.store (false, std::memory_order_relaxed);
        lastWork = clock::now();
    }
}

//==============================================================================
void ConvolutionEngine::loadIR (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse)
{
    if (! std::isfinite (decay))
        return;

    const std::lock_guard<std::mutex> guard (control);

    if (! isPrepared())
    {
        pendingLoad = Request { entry, index, decay, reverse };
        return;
    }

    load (entry, index, sampleRate, decay, reverse);
}

void ConvolutionEngine::load (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse,
                              std::shared_ptr<const UserResponseSamples> samples)
{
    const auto key = entry.index >= 0 ? "built in " + juce::String (entry.index) : entry.file.getFullPathName();

    if (key == loadedKey && index == loadedIndex && reverse == loadedReverse && std::abs (decay - loadedDecay) < 0.05f)
        return;

    if (entry.index >= 0)
        samples.reset();
    else if (samples == nullptr)
        samples = readUserFile (entry.file, sampleRate);

    auto convolver = build (entry, sampleRate, decay, reverse, samples);
    if (convolver == nullptr)
        return;

    // Another slot's copy of the same file's samples, if the spectra are that slot's.
    if (convolver->source() != nullptr)
        samples = convolver->source();
    install (std::move (convolver));
    loadedEntry = entry;
    loadedSamples = std::move (samples);
    loadedIndex = index;
    loadedDecay = decay;
    loadedReverse = reverse;
    loadedKey = key;
}

void ConvolutionEngine::install (std::unique_ptr<PartitionedConvolver> convolver)
{
    // One that the audio thread has not taken yet was never seen by it or the worker.
    delete incoming.exchange (convolver.release(), std::memory_order_acq_rel);
    hasIR.store (true, std::memory_order_release);
}

std::unique_ptr<PartitionedConvolver> ConvolutionEngine::build (const IrEntry& entry, double sampleRate, float decay, bool reverse,
                                                             const std::shared_ptr<const UserResponseSamples>& samples) const
{
    const bool builtIn = entry.index >= 0;
    std::unique_ptr<juce::AudioFormatReader> reader;
    int length = 0;
    if (builtIn)
    {
        reader = openBuiltIn (entry.index);
        length = reader != nullptr ? (int) reader->lengthInSamples : 0;
    }
    else if (samples != nullptr)
    {
        length = (int) samples->left.size();
    }

    if (length == 0 || sampleRate <= 0.0 || spec.sampleRate <= 0.0)
        return {};

    const auto keep = std::max (64, (int) (juce::jlimit (0.05f, 1.0f, 0.1f * decay) * (float) length));
    const int layout = backgroundSizeFor (preparedBlock, spec.sampleRate);
    const auto* user = builtIn ? nullptr : samples.get();
    ResponseCache::Key key { builtIn ? "built in " + std::to_string (entry.index) : "file " + hashOf (*samples),
                             keep, reverse, spec.sampleRate, layout };

    auto spectra = ResponseCache::instance().find (key, user, [&]() -> std::shared_ptr<const ResponseSpectra>
    {
        Samples left, right;
        double irRate = spec.sampleRate;
        if (builtIn)
        {
            if (! readBuiltIn (*reader, left, right, irRate))
                return {};
        }
        else
        {
            left = samples->left;
            right = samples->right;
            if (samples->rate > 0.0)
                irRate = samples->rate;
        }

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
        Samples().swap (left);
        Samples().swap (right);

        // At the processing rate (at the same rate, untouched) and normalised as a whole. A user's
        // file is normalised as recorded and then converted, so that it sounds the same at every
        // rate; the built-ins keep the conversion they have always had.
        if (builtIn)
        {
            ir = vantle::dsp::resampleAsJuceLoader (ir, irRate, spec.sampleRate);
            normalise (ir);
        }
        else
        {
            normalise (ir);
            ir = vantle::dsp::convertResponseRate (ir, irRate, spec.sampleRate);
            if (ir.getNumSamples() == 0)
                return {};
        }
        return std::make_shared<const ResponseSpectra> (ir, layout, builtIn ? nullptr : samples);
    });

    if (spectra == nullptr)
        return {};
    return std::make_unique<PartitionedConvolver> (std::move (spectra));
}

std::size_t ConvolutionEngine::sharedResponses()
{
    return ResponseCache::instance().liveResponses();
}

//==============================================================================
void ConvolutionEngine::adoptIncoming() noexcept
{
    // One crossfade at a time; a newer response waits in the hand-off, replacing older ones.
    if (fading || toRetire != nullptr || incoming.load (std::memory_order_relaxed) == nullptr)
        return;

    auto* next = incoming.exchange (nullptr, std::memory_order_acq_rel);
    fadingFrom.store (live.load (std::memory_order_relaxed), std::memory_order_release);
    live.store (next, std::memory_order_release);
    fading = true;
    fadePosition = 0;
    currentSize.store (next->length(), std::memory_order_release);
}

void ConvolutionEngine::processBlock (float* left, float* right, int numSamples, float mixKnob, float widthKnob, bool offline) noexcept
{
    if (! prepared.load (std::memory_order_acquire) || left == nullptr || right == nullptr)
        return;

    // Whoever calls: a decaying response's spectra and tails reach denormal range.
    const juce::ScopedNoDenormals noDenormals;

    adoptIncoming();
    auto* current = live.load (std::memory_order_relaxed);
    if (current == nullptr)
        return;

    const float width = juce::jlimit (0.0f, 1.0f, 0.1f * widthKnob);
    const float mix = 0.1f * mixKnob;
    float* const inL = scratch.getWritePointer (0);
    float* const inR = scratch.getWritePointer (1);
    float* const wetL = scratch.getWritePointer (2);
    float* const wetR = scratch.getWritePointer (3);
    float* const oldL = scratch.getWritePointer (4);
    float* const oldR = scratch.getWritePointer (5);
    bool wakeNeeded = false;

    for (int offset = 0; offset < numSamples; offset += PartitionedConvolver::headSize)
    {
        const int m = std::min (PartitionedConvolver::headSize, numSamples - offset);
        float* l = left + offset;
        float* r = right + offset;

        // A non-finite sample would stay in the history for the response's whole length.
        copyFinite (l, inL, m);
        copyFinite (r, inR, m);

        wakeNeeded |= current->process (inL, inR, wetL, wetR, m, late, offline);

        if (fading)
        {
            if (auto* from = fadingFrom.load (std::memory_order_relaxed))
            {
                wakeNeeded |= from->process (inL, inR, oldL, oldR, m, late, offline);
            }
            else
            {
                // The first response fades in from the dry band.
                std::copy (inL, inL + m, oldL);
                std::copy (inR, inR + m, oldR);
            }

            for (int i = 0; i < m; ++i)
            {
                const float g = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi
                                                        * (float) std::min (fadePosition + i, fadeLength) / (float) fadeLength);
                wetL[i] = oldL[i] + g * (wetL[i] - oldL[i]);
                wetR[i] = oldR[i] + g * (wetR[i] - oldR[i]);
            }

            fadePosition += m;
            if (fadePosition >= fadeLength)
            {
                fading = false;
                toRetire = fadingFrom.exchange (nullptr, std::memory_order_acq_rel);
            }
        }

        if (toRetire != nullptr && retired.load (std::memory_order_acquire) == nullptr)
        {
            retired.store (std::exchange (toRetire, nullptr), std::memory_order_release);
            wakeNeeded = true;
        }

        // At once: an offline call may wait for this block within the same call.
        if (std::exchange (wakeNeeded, false))
            wakeWorker (offline);

        blend (l, r, wetL, wetR, m, mix, width);
    }
}

//==============================================================================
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
