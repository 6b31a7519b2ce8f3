/*
 * Holds an instance of every effect and forwards each call to the one matching the slot's current
 * type. Only that effect needs its buffers, so preparing builds them for the held type and
 * releases the others. To change type, call prepareBuffersFor with the new type, switch, then call
 * releaseUnusedBuffers. An empty or inactive slot leaves the audio unchanged.
 */
#include "FxSlotDSP.h"

namespace
{
// The one visit over the effects: calls f with the effect of the type and returns its answer,
// or otherwise when the slot holds none.
template <typename R, typename Effects, typename F>
R visit (Effects& effects, int fxType, R otherwise, F&& f)
{
    return std::apply ([&] (auto&... e) {
        // The fold over || stops at the first matching type, so f runs at most once. Type 0
        // matches nothing and leaves the fallback in result.
        R result = otherwise;
        (void) ((std::remove_cvref_t<decltype (e)>::description.type == fxType ? (result = f (e), true) : false) || ...);
        return result;
    }, effects);
}

template <typename Effects, typename F>
void forEach (Effects& effects, F&& f)
{
    std::apply ([&] (auto&... e) { (f (e), ...); }, effects);
}

// Works in place and only on the listed positions. Effects carry state from sample to sample, so
// the order of the indices matters.
template <typename Effect>
void runOver (Effect& effect, float* left, float* right, const int* indices, int count, float sampleRate,
              const FxParams& p, double bpm) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const int i = indices[j];
        const auto y = effect.process (left[i], right[i], sampleRate, p, bpm);
        left[i] = y.left;
        right[i] = y.right;
    }
}
} // namespace

void FxSlotDSP::prepare (float sampleRate, int maximumBlockSize)
{
    // Remembered so that prepareBuffersFor can later build another effect with the same rate and
    // block size.
    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;

    const int held = getType();
    releaseAllBut (held);
    visit (effects, held, true, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); return true; });
}

void FxSlotDSP::prepareBuffersFor (int newType)
{
    // Buffers already there may be playing: a slot keeping its type keeps them as they are.
    if (preparedRate > 0.0f && ! hasBuffersFor (newType))
        visit (effects, newType, true, [this] (auto& e) { e.prepare (preparedRate, preparedBlockSize); return true; });
}

// Keeps whatever getType returns now. Called before the switch, it would free the buffers just
// built for the new type.
void FxSlotDSP::releaseUnusedBuffers()
{
    releaseAllBut (getType());
}

bool FxSlotDSP::hasBuffersFor (int fxType) const noexcept
{
    // An empty slot answers true, as it has nothing to build, so prepareBuffersFor does nothing
    // for it.
    return visit (effects, fxType, true, [] (const auto& e) { return e.isReady(); });
}

void FxSlotDSP::releaseAllBut (int keptType)
{
    forEach (effects, [keptType] (auto& e) {
        if (e.description.type != keptType)
            e.release();
    });
}

void FxSlotDSP::reset()
{
    // Resets all effects, not just the held one, so a later type change finds no old delay audio
    // in the flanger, for example.
    forEach (effects, [] (auto& e) { e.reset(); });
}

StereoSample FxSlotDSP::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    if (! active)
        return { left, right };

    return visit (effects, getType(), StereoSample { left, right },
                  [&] (auto& e) { return e.process (left, right, sampleRate, p, bpm); });
}

void FxSlotDSP::processBlock (float* left, float* right, const int* indices, int count, float sampleRate,
                              const FxParams& p, double bpm) noexcept
{
    if (! active)
        return;

    // Finds the effect once for the whole run instead of once per sample. Parameters and tempo are
    // therefore constant across the run.
    visit (effects, getType(), true, [&] (auto& e) {
        // Decided at compile time for each effect: a block stage gets no sample loop here and its
        // audio stays as it is.
        if constexpr (! std::remove_cvref_t<decltype (e)>::description.blockStage)
            runOver (e, left, right, indices, count, sampleRate, p, bpm);
        return true;
    });
}
