/*
 * Builds the list of parameters that the host sees, from the rows of the parameter tables.
 * makeParameter and makeLfoParameter turn a row into a JUCE parameter, finite wraps it, and
 * createLayout adds them in a fixed order. That order is the host's parameter order, so loops may
 * not be merged or swapped. fxParamId forms the slot IDs here and wherever a slot parameter is
 * looked up, which keeps both sides in step.
 */
#include "PluginProcessor.h"

#include "FiniteParameter.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Builds the JUCE parameter from the forwarded arguments and passes its ownership to the
// FiniteParameter around it.
template <typename JuceParameter, typename... Args>
std::unique_ptr<juce::RangedAudioParameter> finite (Args&&... args)
{
    return std::make_unique<FiniteParameter> (std::make_unique<JuceParameter> (std::forward<Args> (args)...));
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const juce::String& id, const juce::String& name,
                                                           params::Kind kind, float min, float max, float def)
{
    const juce::ParameterID pid { id, 0 };
    switch (kind)
    {
        // Both kinds get the same range with a step of 0.001, small enough for registerForGlide to
        // take them as continuous.
        case params::Kind::knob:
        case params::Kind::floating:
            return finite<juce::AudioParameterFloat> (pid, name, juce::NormalisableRange<float> (min, max, 0.001f), def);
        case params::Kind::integer:
            return finite<juce::AudioParameterInt> (pid, name, (int) min, (int) max, (int) def);
        // A boolean ignores the row's min and max; only a default above 0.5 means on.
        case params::Kind::boolean:
            return finite<juce::AudioParameterBool> (pid, name, def > 0.5f);
    }
    // Reached only by a kind that no case handles; a new kind needs its own case, or its rows
    // yield a null parameter.
    return {};
}

std::unique_ptr<juce::RangedAudioParameter> makeLfoParameter (const params::LfoRow& row, int lfo)
{
    const juce::String id = juce::String (row.name) + juce::String (lfo);
    // The host name splits the LFOs into two groups of three: index 1 gives "lfo1a " and index 4
    // gives "lfo1b ", each followed by the row's word. The ID keeps the plain index, as in
    // lfoRate4.
    const juce::String name = "lfo" + juce::String (lfo < 3 ? lfo : lfo - 3) + (lfo < 3 ? "a " : "b ") + row.hostWord;

    if (row.kind == params::Kind::boolean)
        return finite<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, row.def > 0.5f);

    return finite<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                              juce::NormalisableRange<float> (row.min, row.max), row.def);
}

void addSlot (Layout& layout, int band, int slot)
{
    const auto slotName = [band, slot] (const char* prefix) {
        return juce::String (prefix).toLowerCase() + " B" + juce::String (band) + " fx" + juce::String (slot);
    };

    for (const auto& row : params::slotHeadRows)
        layout.add (makeParameter (MultibandFXProcessor::fxParamId (row.prefix, band, slot), slotName (row.prefix),
                                   row.kind, row.min, row.max, row.def));

    // Adds all rows of one voice before the next voice, the same order as the slot references. The
    // voice digit follows the slot digit in the name, so slot 2, voice 3 ends in "fx23".
    for (int voice = 0; voice < params::numVoices; ++voice)
        for (const auto& row : params::slotVoiceRows)
            layout.add (makeParameter (MultibandFXProcessor::fxParamId (row.prefix, band, slot) + "v" + juce::String (voice),
                                       slotName (row.prefix) + juce::String (voice), row.kind, row.min, row.max, row.def));

    for (const auto& row : params::slotTailRows)
        layout.add (makeParameter (MultibandFXProcessor::fxParamId (row.prefix, band, slot), slotName (row.prefix),
                                   row.kind, row.min, row.max, row.def));
}
} // namespace

juce::String MultibandFXProcessor::fxParamId (const char* prefix, int band, int slot)
{
    // Prefix convIR in band 1, slot 2 gives convIR1_2. Callers append "v" and the voice number for
    // a voice row. Saved state is keyed by these IDs, so a new format would no longer match it.
    return juce::String (juce::CharPointer_UTF8 (prefix)) + juce::String (band) + "_" + juce::String (slot);
}

juce::String MultibandFXProcessor::volumeText (float value, int)
{
    // The limit follows the rounding to one decimal: 0.04 reads "0.0 db" rather than "+0.0 drive",
    // while 3 reads "+3.0 drive".
    if (value > 0.05f)
        return "+" + juce::String (value, 1) + " drive";
    return juce::String (value, 1) + " db";
}

juce::AudioProcessorValueTreeState::ParameterLayout MultibandFXProcessor::createLayout()
{
    Layout layout;

    for (const auto& row : params::globalRows)
        layout.add (makeParameter (row.id, row.hostName, row.kind, row.min, row.max, row.def));

    for (int band = 0; band < params::numBands; ++band)
        for (const auto& row : params::bandRows)
            layout.add (makeParameter (juce::String (row.name) + juce::String (band),
                                       "band" + juce::String (band) + row.hostWord, row.kind, row.min, row.max, row.def));

    for (int band = 0; band < params::numBands; ++band)
        for (int slot = 0; slot < params::numSlots; ++slot)
            addSlot (layout, band, slot);

    // The skew of 1.6 puts 0 dB at about 0.78 of the travel, since (36 / 42) to the power 1.6 is
    // 0.78; a linear range would put it at 0.86.
    layout.add (finite<juce::AudioParameterFloat> (
        juce::ParameterID { "volume", 1 }, "volume", juce::NormalisableRange<float> (-36.0f, 6.0f, 0.0f, 1.6f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (&MultibandFXProcessor::volumeText)));

    for (int lfo = 0; lfo < params::numLfos; ++lfo)
        for (const auto& row : params::lfoRows)
            layout.add (makeLfoParameter (row, lfo));

    // A loop of its own puts the six unipolar switches after all 24 other LFO parameters.
    for (int lfo = 0; lfo < params::numLfos; ++lfo)
        layout.add (makeLfoParameter (params::lfoUniRow, lfo));

    return layout;
}
