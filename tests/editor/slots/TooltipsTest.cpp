/*
 * Pins the wording of the slot tooltips, the shortening of folder paths for display, the effect
 * names and the mapping from menu results to effect types. The tests run inputs through free
 * functions and compare the exact results, so a changed wording has to be changed here too. They
 * need no editor, processor or message loop.
 */
#include <gtest/gtest.h>

#include "dsp/FxParams.h"
#include "editor/slots/FxNames.h"
#include "editor/slots/Tooltips.h"

using namespace slots;

TEST (Tooltips, KnobTipsByTypeAndName)
{
    struct Case
    {
        int type;
        const char* name;
        const char* tip;
    };
    // Type and name choose the text together: spread is a detune for the chorus and a stereo width
    // for the panner, while mix reads the same for both types tried. The last two rows fix the
    // edges: an empty name gives an empty tip, and a name without an entry comes back as its own
    // tip.
    const Case cases[] = {
        { fxWavefolder, "mix", "balance between the untouched band and the effect" },
        { fxConvolution, "mix", "balance between the untouched band and the effect" },
        { fxDoubler, "gain", "level of this voice" },
        { fxWavefolder, "gain", "gain going into the folder" },
        { fxChorus, "spread", "detune between the two chorus voices" },
        { fxPanner, "spread", "stereo width of the movement" },
        { fxDelay, "mod", "pitch wobble on the repeats" },
        { fxReverb, "mod", "movement in the reverb tail" },
        { fxReverb, "thresh", "level where the gate cuts the tail" },
        { fxCompressor, "thresh", "level where compression starts" },
        { fxFlanger, "feedback", "how much of the flanged sound feeds back. centre is none" },
        { fxDelay, "feedback", "how much of the delay feeds back into itself" },
        { fxDigital, "rate", "sample rate reduction" },
        { fxStutter, "rate", "speed of the stutter steps" },
        { fxPanner, "rate", "speed of the movement" },
        { fxPhaser, "rate", "speed of the movement" },
        { fxPhaser, "freq", "where the notches sit in manual mode" },
        { fxDoubler, "detune", "pitch offset of this voice" },
        { fxHarmonizer, "detune", "fine pitch offset of the harmony" },
        { fxWavefolder, "folds", "how many times the wave folds back on itself" },
        { fxReverb, "length", "length of the reverb" },
        { fxSaturation, "drive", "how hard the band is pushed into saturation" },
        { fxDelay, "time", "delay time" },
        { fxDigital, "bits", "bit depth reduction" },
        { fxDoubler, "pan", "position of this voice" },
        { fxHarmonizer, "interval", "pitch of the harmony, in steps of the chosen mode" },
        { fxStutter, "pattern", "which of the 16 step patterns plays. 16 is random" },
        { fxFlanger, "depth", "amount of movement" },
        { fxCompressor, "ratio", "how much the level is reduced above the threshold" },
        { fxCompressor, "gate", "level below which the band is silenced. 0 is off" },
        { fxCompressor, "makeup", "gain added after compression" },
        { fxSampleDelay, "left ms", "delay on the left channel" },
        { fxSampleDelay, "right ms", "delay on the right channel" },
        { fxPhaser, "resonance", "emphasis at the notches" },
        { fxGranular, "size", "grain length" },
        { fxGranular, "scatter", "how far grains spread in time and pitch" },
        { fxGranular, "pitch", "grain pitch in semitones" },
        { fxConvolution, "decay", "how much of the impulse response is used" },
        { fxConvolution, "width", "stereo width" },
        { fxEnvelope, "attack", "shapes the start of each hit" },
        { fxEnvelope, "sustain", "shapes the body after each hit" },
        { fxWavefolder, "", "" },
        { fxWavefolder, "wobble", "wobble" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tips::knobTip (c.type, c.name), juce::String (c.tip)) << fxName (c.type) << " / " << c.name;
}

TEST (Tooltips, OtherControlsByType)
{
    EXPECT_EQ (tips::nameBoxTip(), "choose a different effect for this slot. drag the row to move it to another slot");
    EXPECT_EQ (tips::removeTip(), "remove this effect");
    EXPECT_EQ (tips::manualSwitchTip(), "auto sweeps the notches. manual holds them at one frequency");
    EXPECT_EQ (tips::loadTip(), "load your own impulse response from a wav file");

    // One row holds a type and the tips expected for its three controls. An empty string means
    // that control has no tip for the type.
    struct Case
    {
        int type;
        const char* modeSwitch;
        const char* choiceBox;
        const char* toggle;
    };
    const char* sync = "free runs at its own speed. sync follows the session tempo";
    // Also what the box gives for types with no wording of their own, such as the compressor; only
    // convolution, granular and harmonizer differ in this table.
    const char* shape = "shape of the movement";
    const Case cases[] = {
        { fxStutter, sync, shape, "" },
        { fxPanner, sync, shape, "" },
        { fxFlanger, sync, shape, "" },
        { fxPhaser, sync, shape, "" },
        { fxDoubler, "which of the four voices the knobs edit", shape, "" },
        { fxCompressor, "how quickly the compressor reacts", shape, "" },
        { fxReverb, "reverb type", shape, "" },
        { fxWavefolder, "", shape, "" },
        { fxConvolution, "", "impulse response. yours go in ~/irs", "play the impulse response backwards" },
        { fxGranular, "", "tune the grains to a chord shape", "hold the captured sound and keep making grains from it" },
        { fxHarmonizer, "", "the mode the harmony follows", "" },
        { fxDelay, "", shape, "hold what is in the delay and loop it" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (tips::modeSwitchTip (c.type), juce::String (c.modeSwitch)) << fxName (c.type);
        // The folder is passed for each type but shows up only in the convolution text.
        EXPECT_EQ (tips::choiceBoxTip (c.type, "~/irs"), juce::String (c.choiceBox)) << fxName (c.type);
        EXPECT_EQ (tips::toggleTip (c.type), juce::String (c.toggle)) << fxName (c.type);
    }
}

TEST (Tooltips, FolderShownWithHomeAsTilde)
{
    const juce::File home ("/home/ann");
    EXPECT_EQ (tips::homeRelative (juce::File ("/home/ann/.local/share/vantle.music/impulse responses"), home),
               "~/.local/share/vantle.music/impulse responses");
    // Home itself becomes a bare tilde, with no slash after it.
    EXPECT_EQ (tips::homeRelative (home, home), "~");
    // A sibling whose name starts like the home folder is not inside it.
    EXPECT_EQ (tips::homeRelative (juce::File ("/home/anna/irs"), home), "/home/anna/irs");
    EXPECT_EQ (tips::homeRelative (juce::File ("/data/irs"), home), "/data/irs");
    // With the root as home the prefix already ends in a slash, yet exactly one has to follow the
    // tilde: /root/irs becomes ~/root/irs.
    EXPECT_EQ (tips::homeRelative (juce::File ("/root/irs"), juce::File ("/")), "~/root/irs");
}

TEST (FxNames, NamesAndMenuMapping)
{
    // The index is the type, with the empty slot at 0. The loop below reads numFxTypes entries, so
    // a new type needs its name added here at the same position, or the read runs past the end.
    const char* names[] = { "",        "wavefolder", "reverb",  "chorus",     "saturation",   "delay",
                            "digital", "doubler",    "harmonizer", "stutter", "panner",       "compressor",
                            "sample delay", "flanger", "phaser", "granular", "convolution", "envelope" };
    for (int t = 0; t < numFxTypes; ++t)
        EXPECT_EQ (fxName (t), juce::String (names[t])) << t;
    // Below the range, the first value past it and far beyond: each has to give an empty name.
    for (int t : { -3, -1, numFxTypes, 127, 1 << 30 })
        EXPECT_TRUE (fxName (t).isEmpty()) << t;

    // Result 0 is a dismissal; 1..3 are reverb, chorus, wavefolder; the rest are their own types.
    const int mapped[] = { 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 };
    for (int r = 0; r < numFxTypes; ++r)
        EXPECT_EQ (fxTypeForMenuResult (r), mapped[r]) << r;
    // Results outside the table read as a dismissal, so they choose no effect.
    EXPECT_EQ (fxTypeForMenuResult (numFxTypes), 0);
    EXPECT_EQ (fxTypeForMenuResult (-1), 0);
}
