// Writes the factory patch "kyoto" with the plug-in's own state writer:
//   kestrune_patch_author source/resources/patches/kyoto.patch
#include <iostream>

#include "PluginProcessor.h"
#include "dsp/FxParams.h"
#include "editor/EditorModel.h"

namespace
{
// Takes the value in the parameter's own units, not the 0 to 1 form hosts use. An unknown ID ends
// the process with status 1, and since main writes the file last, a mistyped ID never produces a
// partial patch.
void set (MultibandFXProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
    {
        std::cerr << "no parameter " << id << "\n";
        std::exit (1);
    }
    // setValueNotifyingHost expects 0 to 1, hence the conversion. It also snaps and clamps to the
    // parameter's range, so an out-of-range number here is altered without any message.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

juce::String slotId (const char* prefix, int band, int slot)
{
    return MultibandFXProcessor::fxParamId (prefix, band, slot);
}
} // namespace

int main (int argc, char** argv)
{
    // argv holds the program name plus one path, so argc must be 2. Usage errors return 2, while a
    // bad ID or a failed write gives 1.
    if (argc != 2)
    {
        std::cerr << "usage: kestrune_patch_author <kyoto.patch>\n";
        return 2;
    }

    // Must be declared before the processor: locals are destroyed in reverse order, so JUCE's
    // message system outlives both the model and the processor.
    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor p;
    p.prepareToPlay (48000.0, 512);
    EditorModel model (p);

    // The outline: a folded, phased low end, a busy lo-fi middle, stuttered highs.
    model.setFxType (0, 0, fxWavefolder);
    // Arguments are band, slot and type, counted from 0. Slot 1 of this band is skipped, so the
    // phaser settings below must address slot 2.
    model.setFxType (0, 2, fxPhaser);
    model.setFxType (1, 0, fxDigital);
    model.setFxType (1, 1, fxDoubler);
    model.setFxType (1, 2, fxFlanger);
    model.setFxType (1, 3, fxDelay);
    model.setFxType (2, 0, fxDigital);
    model.setFxType (2, 1, fxSampleDelay);
    model.setFxType (2, 2, fxStutter);

    set (p, "xoverLM", 259.884f);
    set (p, "xoverMH", 1579.538f);
    set (p, "slopeLM", 3.0f);
    set (p, "slopeMH", 3.0f);
    for (int band = 0; band < 3; ++band)
        set (p, "bandCompOn" + juce::String (band), 1.0f);
    set (p, "bandLevel0", 9.5f);
    set (p, "bandLevel1", 10.0f);
    set (p, "bandLevel2", 9.0f);
    set (p, "bandCompThresh0", -18.0f);
    set (p, "bandCompThresh1", -20.0f);
    set (p, "bandCompThresh2", -22.0f);
    set (p, "bandCompMakeup0", 2.0f);
    set (p, "bandCompMakeup1", 3.0f);
    set (p, "bandCompMakeup2", 2.0f);
    set (p, "volume", -2.0f);

    // Lows: a soft fold under a slow phaser.
    set (p, slotId ("wfGain", 0, 0), 3.0f);
    set (p, slotId ("wfFold", 0, 0), 2.5f);
    set (p, slotId ("wfMix", 0, 0), 4.0f);
    set (p, slotId ("phsRate", 0, 2), 2.0f);
    set (p, slotId ("phsDepth", 0, 2), 6.0f);
    set (p, slotId ("phsFeedback", 0, 2), 4.0f);
    set (p, slotId ("phsMix", 0, 2), 4.0f);

    // Mids: a little grit, two spread voices, a gentle flange and a short echo.
    set (p, slotId ("digRate", 1, 0), 2.0f);
    set (p, slotId ("digBits", 1, 0), 3.0f);
    set (p, slotId ("digMix", 1, 0), 3.0f);
    // The three arrays are indexed by voice. Voices 0 and 1 are panned to 3 and 7, equally far
    // either side of 5; voices 2 and 3 get zero gain.
    const float voiceGain[] = { 6.0f, 5.0f, 0.0f, 0.0f };
    const float voicePan[] = { 3.0f, 7.0f, 5.0f, 5.0f };
    const float voiceDetune[] = { 4.0f, 6.0f, 5.0f, 5.0f };
    for (int v = 0; v < 4; ++v)
    {
        const auto suffix = "v" + juce::String (v);
        set (p, slotId ("dblGain", 1, 1) + suffix, voiceGain[v]);
        set (p, slotId ("dblPan", 1, 1) + suffix, voicePan[v]);
        set (p, slotId ("dblDet", 1, 1) + suffix, voiceDetune[v]);
    }
    set (p, slotId ("dblMix", 1, 1), 5.0f);
    set (p, slotId ("flngRate", 1, 2), 1.5f);
    set (p, slotId ("flngDepth", 1, 2), 4.0f);
    set (p, slotId ("flngFeedback", 1, 2), 3.0f);
    set (p, slotId ("flngMix", 1, 2), 3.0f);
    set (p, slotId ("dlyTime", 1, 3), 4.0f);
    set (p, slotId ("dlyFb", 1, 3), 3.5f);
    set (p, slotId ("dlyMod", 1, 3), 2.0f);
    set (p, slotId ("dlyMix", 1, 3), 2.5f);

    // Highs: fine crush, a wider right side and a stutter whose pattern the third LFO moves.
    set (p, slotId ("digRate", 2, 0), 1.0f);
    set (p, slotId ("digBits", 2, 0), 2.0f);
    set (p, slotId ("digMix", 2, 0), 2.5f);
    set (p, slotId ("sdelayL", 2, 1), 0.0f);
    set (p, slotId ("sdelayR", 2, 1), 2.0f);
    set (p, slotId ("stuRate", 2, 2), 5.0f);
    set (p, slotId ("stuPattern", 2, 2), 5.0f);
    set (p, slotId ("stuMix", 2, 2), 4.0f);
    set (p, slotId ("stuSync", 2, 2), 1.0f);
    // The suffix counts from 0, so 2 is the third LFO, which the assignment below writes as 3.
    set (p, "lfoShape2", 0.2f);
    set (p, "lfoRate2", 0.3f);
    set (p, "lfoDepth2", 0.6f);

    // This ID is spelled out rather than built by slotId, so moving the stutter to another slot
    // means editing it by hand.
    model.setAssignments ({ { "stuPattern2_2", 3 } });
    model.setPresetName ("kyoto");

    // Taken only after every setting above, because later changes would not reach the text already
    // fetched.
    const auto document = model.getPatchDocument();
    // A relative path resolves against the working directory; an absolute one is used as given.
    // The flags select UTF-8 without a byte order mark, and nullptr leaves line endings as they
    // are.
    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithText (document, false, false, nullptr))
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
