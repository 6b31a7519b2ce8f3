/*
 * Inline helpers that read the calling thread's CPU clock, look up command-line options and take
 * medians of repeated figures.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <time.h>

#include <algorithm>
#include <vector>

// What the hosting benches share: their command line and their clocks.
namespace bench_support
{
inline double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

inline juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return args;
}

inline juce::String argument (const juce::StringArray& args, const char* name, const juce::String& fallback)
{
    // A name given last has no value after it, so it yields the fallback too.
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Sorts its own copy, leaving the caller's order alone; {1, 2, 4, 10} gives 3.
inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}
} // namespace bench_support
