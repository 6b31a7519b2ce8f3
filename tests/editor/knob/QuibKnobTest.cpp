/*
 * Works two knobs of a real editor with simulated mouse and key input, then checks what reaches
 * the parameters, the host gestures and the painted pixels. The level knob belongs to the editor
 * and drives "volume"; the fixture adds a second one, mix, with an attachment of its own to
 * "wfMix0_0". Glides and the closing of the value editor finish on the message loop, so tests that
 * depend on them pump it before they check.
 */
#include "editor/EditorFixture.h"

#include "editor/Pal.h"

using namespace editor_test;

namespace
{
using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

// The two points are in different coordinates: this one is relative to the 30 by 30 slider, while
// valueStrip is relative to the whole knob, inside the bottom strip from y 45 to 57.
const juce::Point<float> sliderCentre { 15.0f, 15.0f };
const juce::Point<float> valueStrip { 24.0f, 51.0f };

// Only the knob's own painting (no children), for the name and value texts.
int inkedPixels (QuibKnob& knob, juce::Rectangle<int> region)
{
    // Starts fully transparent, so whatever alpha is found later was put there by paint.
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    {
        // The inner scope ends the Graphics before the pixels are read, so all drawing has reached
        // the image by then.
        juce::Graphics g (image);
        knob.paint (g);
    }
    // Only alpha above 40 of 255 counts, which leaves out the faint edges of antialiased text.
    int n = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                ++n;
    return n;
}
} // namespace

class QuibKnobTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        auto& ed = openEditor();
        // The geometry test depends on this size: with it the level knob measures 48 by 57.
        ed.setSize (892, 735);
        // Shares the editor's context, so this knob follows the editor's assign mode as the level
        // knob does.
        mix = std::make_unique<QuibKnob> (ed.knobContext, "mix");
        ed.content.addAndMakeVisible (*mix);
        mix->setBounds (100, 200, 48, 57);
        // The attachment is given the slider alone and knows nothing of the knob around it, so
        // paramId has to be set separately.
        mixAttachment = std::make_unique<Attachment> (processor->parameters(), "wfMix0_0", mix->slider);
        mix->paramId = "wfMix0_0";
    }

    void TearDown() override
    {
        // The attachment refers to the knob's slider and must go before it, and both must go while
        // the editor still stands. A test may have reset them already; resetting an empty pointer
        // does nothing.
        mixAttachment.reset();
        mix.reset();
        EditorFixture::TearDown();
    }

    QuibKnob& level() { return editor->levelKnob; }

    void press (QuibKnob& k) { Mouse::click (k.slider, { &k }, sliderCentre); }
    void doubleClickControl (QuibKnob& k) { Mouse::doubleClick (k.slider, { &k }, sliderCentre); }

    // Opens the value editor, types, and sends a key.
    void type (QuibKnob& k, const juce::String& text, int key)
    {
        Mouse::doubleClick (k, {}, valueStrip);
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_NE (k.valueEditor, nullptr);
        // The false keeps the text editor from sending a change message, so the key that follows
        // is what ends the edit.
        k.valueEditor->setText (text, false);
        k.valueEditor->keyPressed (juce::KeyPress (key));
    }

    std::unique_ptr<QuibKnob> mix;
    std::unique_ptr<Attachment> mixAttachment;
};

TEST_F (QuibKnobTest, GeometryAtItsDesignSize)
{
    EXPECT_EQ (level().getWidth(), 48);
    EXPECT_EQ (level().getHeight(), 57);
    EXPECT_EQ (level().slider.getBounds(), juce::Rectangle<int> (9, 14, 30, 30));
    EXPECT_EQ (level().slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_FALSE (level().slider.getWantsKeyboardFocus());

    // Angles run clockwise from the top: 1.25 pi is the lower left and 2.75 pi the lower right, a
    // sweep of 1.5 pi or 270 degrees.
    const auto rotary = level().slider.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);

    Mouse::doubleClick (level(), {}, valueStrip);
    ASSERT_NE (level().valueEditor, nullptr);
    // As wide as the knob and flush with its bottom edge: 45 + 12 = 57.
    EXPECT_EQ (level().valueEditor->getBounds(), juce::Rectangle<int> (0, 45, 48, 12));
    EXPECT_EQ (level().valueEditor->getParentComponent(), &level());
}

TEST_F (QuibKnobTest, DragSensitivityAndShift)
{
    auto& p = param ("wfMix0_0");
    p.setValueNotifyingHost (0.2f);
    ParameterRecorder recorder (p);

    Mouse::drag (mix->slider, { mix.get() }, sliderCentre, -50.0f);
    EXPECT_NEAR (p.getValue(), 0.2f + 50.0f / 250.0f, 1e-4f);

    Mouse::drag (mix->slider, { mix.get() }, sliderCentre, -50.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (p.getValue(), 0.4f + 50.0f / 1250.0f, 1e-4f);

    EXPECT_EQ (recorder.begins.load(), 2);
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (QuibKnobTest, DoubleClickGlidesToTheDefaultInOneGesture)
{
    auto& p = param ("volume");
    p.setValueNotifyingHost (p.convertTo0to1 (-24.0f));
    pump (10);

    // A knob never pressed has no default yet.
    level().mouseDoubleClick (mouseEvent (level().slider, sliderCentre, {}, 2));
    // Long enough for a glide to show itself, had the double click started one.
    pump (400);
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("volume")->load(), -24.0f);

    ParameterRecorder recorder (p);
    doubleClickControl (level());
    const int clickGestures = 2;   // each press of the double click is a drag of nothing
    // Checked before the loop is pumped: the glide's gesture is already open when the double click
    // returns.
    EXPECT_EQ (recorder.begins.load(), clickGestures + 1);

    std::vector<float> seen;
    // The condition also samples the volume at each poll, which gives the values on the way that
    // the glide check below needs.
    ASSERT_TRUE (pumpUntil ([&] {
        seen.push_back (processor->parameters().getRawParameterValue ("volume")->load());
        return recorder.ends.load() == clickGestures + 1;
    }));
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("volume")->load(), 0.0f);
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (float v) { return v > -24.0f && v < -0.5f; }))
        << "glided, not jumped";
    // Still the same count after the glide, so its steps share one gesture and do not open one
    // each.
    EXPECT_EQ (recorder.begins.load(), clickGestures + 1);
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (QuibKnobTest, DoubleClickWithReducedMotionJumps)
{
    vantle::ui::Motion::forceReducedForTesting (true);
    auto& p = param ("wfMix0_0");
    p.setValueNotifyingHost (0.9f);
    ParameterRecorder recorder (p);

    doubleClickControl (*mix);
    // Read with no pumping in between, so the default must be set within the double click itself.
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("wfMix0_0")->load(), p.convertFrom0to1 (p.getDefaultValue()));
    // Both gestures are the presses of the double click; the jump adds none, where a glide adds a
    // third.
    EXPECT_EQ (recorder.begins.load(), 2);
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (QuibKnobTest, TypedValues)
{
    struct Row { const char* text; float mixValue, volumeValue; };
    // The expected numbers are clamped to each knob's range: "12" ends at 10 for mix and at 6 dB
    // for the level. From the second row on, each value differs from the one before it in both
    // columns, so each commit is a real change for the recorder to count. Keep this when adding
    // rows.
    const Row rows[] = {
        { "12", 10.0f, 6.0f },          // above the range
        { "-", 0.0f, 0.0f },            // a lone minus: no number, 0
        { "1.2.5", 1.2f, 1.2f },        // two decimal points: the leading number
        { "-50", 0.0f, -36.0f },        // below the range
        { "3.5", 3.5f, 3.5f },          // within; for the level, the drive range
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        for (auto* knob : { mix.get(), &level() })
        {
            const bool isMix = knob == mix.get();
            auto& p = param (isMix ? "wfMix0_0" : "volume");
            // A new recorder for each entry, so a count above 0 can only come from this commit.
            ParameterRecorder recorder (p);

            type (*knob, row.text, juce::KeyPress::returnKey);
            // The return key only posts the closing, so both the editor and the flag need the loop
            // to run.
            ASSERT_TRUE (pumpUntil ([&] { return knob->valueEditor == nullptr && ! knob->editing; }));
            ASSERT_TRUE (pumpUntil ([&] { return recorder.values.load() > 0; }));
            EXPECT_NEAR (processor->parameters().getRawParameterValue (p.getParameterID())->load(),
                         isMix ? row.mixValue : row.volumeValue, 1e-4f);
            EXPECT_TRUE (recorder.balanced());
        }
    }

    // The return key's callback commits but leaves the deletion to a posted call.
    Mouse::doubleClick (*mix, {}, valueStrip);
    ASSERT_NE (mix->valueEditor, nullptr);
    mix->valueEditor->setText ("4", false);
    // Deleting the editor inside its own callback would destroy the object whose function is still
    // running, so it has to outlive this call.
    mix->valueEditor->onReturnKey();
    EXPECT_NE (mix->valueEditor, nullptr);
    EXPECT_TRUE (mix->editing);
    ASSERT_TRUE (pumpUntil ([&] { return mix->valueEditor == nullptr && ! mix->editing; }));
    EXPECT_NEAR (processor->parameters().getRawParameterValue ("wfMix0_0")->load(), 4.0f, 1e-4f);

    // Escape and the loss of focus change nothing.
    const float before = processor->parameters().getRawParameterValue ("wfMix0_0")->load();
    type (*mix, "7", juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpUntil ([&] { return mix->valueEditor == nullptr; }));

    Mouse::doubleClick (*mix, {}, valueStrip);
    ASSERT_NE (mix->valueEditor, nullptr);
    mix->valueEditor->setText ("8", false);
    mix->valueEditor->focusLost (juce::Component::focusChangedByMouseClick);
    ASSERT_TRUE (pumpUntil ([&] { return mix->valueEditor == nullptr; }));
    // Gives a late commit time to arrive; the comparison below covers both the escape and the
    // focus loss.
    pump (50);
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("wfMix0_0")->load(), before);
}

TEST_F (QuibKnobTest, ClosingTheWindowWithTheValueEditorOpen)
{
    Mouse::doubleClick (level(), {}, valueStrip);
    ASSERT_NE (level().valueEditor, nullptr);
    EXPECT_TRUE (level().editing);
    // The extra knob uses the editor's context, so it has to go before the editor is reset below.
    mixAttachment.reset();
    mix.reset();

    // The editor goes with its knob; nothing it posted or its focus loss may touch the knob.
    editor.reset();
    // Runs whatever was posted before the knob was deleted.
    pump (50);

    // And once more with the value already committed but not yet closed.
    auto& ed = openEditor();
    Mouse::doubleClick (ed.levelKnob, {}, valueStrip);
    ed.levelKnob.valueEditor->setText ("2", false);
    ed.levelKnob.valueEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // No pumping since the return key, so the posted closing is still waiting when its knob goes.
    editor.reset();
    pump (50);
}

TEST_F (QuibKnobTest, AssignModeClicksToggleTheAttachment)
{
    auto& ed = *editor;
    ed.assignMode.set (2);
    EXPECT_TRUE (level().assignMode);
    // Both start as true, so the checks pass only if the call really writes false.
    bool sliderClicks = true, childClicks = true;
    level().slider.getInterceptsMouseClicks (sliderClicks, childClicks);
    // The slider lets clicks through, so a click on the dial lands on the knob, which handles the
    // assignment.
    EXPECT_FALSE (sliderClicks);
    EXPECT_FALSE (childClicks);

    const auto before = processor->parameters().getRawParameterValue ("volume")->load();
    Mouse::click (level(), {}, { 24.0f, 28.0f });
    EXPECT_EQ (ed.model.modulation.getAssignments().at ("volume"), 2);
    EXPECT_EQ (level().tint, 2);
    Mouse::click (level(), {}, { 24.0f, 28.0f });
    EXPECT_EQ (ed.model.modulation.getAssignments().count ("volume"), 0u);
    EXPECT_EQ (level().tint, 0);
    // Two clicks on the dial attached and detached the LFO without moving the parameter.
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("volume")->load(), before);

    // A knob without a parameter ID takes no LFO.
    QuibKnob plain (ed.knobContext, "plain");
    ed.content.addAndMakeVisible (plain);
    ed.refreshKnobs();
    Mouse::click (plain, {}, { 24.0f, 28.0f });
    EXPECT_EQ (ed.model.modulation.getAssignments().size(), 0u);

    ed.assignMode.set (0);
    EXPECT_FALSE (level().assignMode);
    Mouse::click (level(), {}, { 24.0f, 28.0f });
    EXPECT_EQ (ed.model.modulation.getAssignments().size(), 0u);
}

TEST_F (QuibKnobTest, TintIsKeptToTheSixLfos)
{
    struct Row { int lfo, tint; };
    // Numbers are clamped to 0..6, where 0 means no tint: 9 becomes 6 and -2 becomes 0.
    for (const auto& row : { Row { 3, 3 }, Row { 9, 6 }, Row { -2, 0 }, Row { 6, 6 } })
    {
        level().refreshModulation (row.lfo, 0.5f);
        EXPECT_EQ (level().tint, row.tint) << row.lfo;
        // The slider carries the same clamped number as a property, and the two must stay equal.
        EXPECT_EQ ((int) level().slider.getProperties()["tint"], row.tint) << row.lfo;
    }
    // Painting with any of them is safe.
    level().refreshModulation (6, 0.8f);
    (void) snapshot (level());
}

TEST_F (QuibKnobTest, ValueTextOnlyWhileNearAndNotEditing)
{
    const juce::Rectangle<int> valueText { 0, 48, 48, 9 };
    auto& k = level();

    k.slider.getProperties().set ("near", 0.0);
    EXPECT_EQ (inkedPixels (k, valueText), 0);
    // A hover amount of 0.01 still counts as away, so the tail of a fade draws no text.
    k.slider.getProperties().set ("near", 0.01);
    EXPECT_EQ (inkedPixels (k, valueText), 0);
    k.slider.getProperties().set ("near", 1.0);
    EXPECT_GT (inkedPixels (k, valueText), 10);

    // "near" is still 1 here, so it is the editing flag alone that hides the text.
    k.editing = true;
    EXPECT_EQ (inkedPixels (k, valueText), 0);
    k.editing = false;

    // The name is drawn whatever the hover amount.
    k.slider.getProperties().set ("near", 0.0);
    EXPECT_GT (inkedPixels (k, { 0, 0, 48, 10 }), 10);
}

TEST_F (QuibKnobTest, ModulationArcFollowsTheTintAndPosition)
{
    auto& k = level();
    auto& p = param ("volume");
    p.setValueNotifyingHost (0.5f);
    pump (10);

    // LFO numbers start at 1 and the colours at index 0, so accent[1] belongs to LFO 2.
    const auto arcPixels = [&] {
        const auto image = snapshot (k);
        return countNear (image, image.getBounds(), Pal::accent[1], 30);
    };
    EXPECT_EQ (arcPixels(), 0);

    k.refreshModulation (2, 0.5f);
    // The knob stands at 0.5 as well, so this arc has no length. The count is the baseline of
    // other pixels in the LFO's colour, and the arc from 0.5 to 0.9 must add to it.
    const int none = arcPixels();
    k.refreshModulation (2, 0.9f);
    EXPECT_GT (arcPixels(), none + 20);

    // A move of 0.002 or less is not drawn.
    k.refreshModulation (2, 0.9015f);
    // From 0.9 to 0.9015 is a move of 0.0015, so the stored position stays at 0.9.
    EXPECT_FLOAT_EQ (k.modPos, 0.9f);
}
