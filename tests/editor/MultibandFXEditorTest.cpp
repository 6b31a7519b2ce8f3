/*
 * Opens the plugin editor through the shared fixture and checks its window size, scaling, texts
 * and a few handlers from outside. One number ties the size tests together: the "uiScale" property
 * in the processor's state is read when the editor opens and written again from the window's
 * width, so a size outlives the editor that had it. The handler tests change the theme, the model
 * or a parameter, then look for the effect in the palette, the settings file or the knob.
 */
#include "editor/EditorFixture.h"

#include "editor/Pal.h"

using namespace editor_test;

namespace
{
// The window size of a scale as the window rules give it: each product in single precision,
// rounded to nearest with ties to even.
juce::Point<int> sizeAt (float s)
{
    // Single precision matters at ties. 1.1f * 735 comes to exactly 808.5 as a float and goes to
    // the even 808, the height expected for an absent scale, while a double product of about
    // 808.50002 would give 809.
    return { (int) std::nearbyint (s * 892.0f), (int) std::nearbyint (s * 735.0f) };
}

// The property holds the scale of the whole-pixel width, not the one asked for: a 981 pixel window
// stores 981 / 892, about 1.09978. The division stays in float before it is widened, since a
// double quotient would fail the exact comparison.
double storedFor (int width)
{
    return (double) ((float) width / 892.0f);
}
} // namespace

class EditorOpen : public EditorFixture {};

TEST_F (EditorOpen, SizeFollowsTheStoredScale)
{
    struct Row { const char* what; juce::var stored; juce::Point<int> size; };
    // Only a missing property gives the 981 x 808 default. Anything present is held between 714 x
    // 588 and 1606 x 1323, and text that is no number, like "nan", ends at the lower bound instead
    // of the default.
    const Row rows[] = {
        { "absent", {}, { 981, 808 } },
        { "inside", 1.0, { 892, 735 } },
        { "inside, a tie", 1.5, { 1338, 1102 } },
        { "inside, as text", "1.3", sizeAt (1.3f) },
        { "above", 3.0, { 1606, 1323 } },
        { "below", 0.5, { 714, 588 } },
        { "nan", "nan", { 714, 588 } },
        { "no number", "abc", { 714, 588 } },
        { "zero", 0, { 714, 588 } },
        { "inf", "inf", { 1606, 1323 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Opening writes the property back, so without this the row before would leak into this
        // one and "absent" could not be tested.
        processor->parameters().state.removeProperty ("uiScale", nullptr);
        if (! row.stored.isVoid())
            processor->parameters().state.setProperty ("uiScale", row.stored, nullptr);

        auto& ed = openEditor();
        EXPECT_EQ (ed.getWidth(), row.size.x);
        EXPECT_EQ (ed.getHeight(), row.size.y);
        EXPECT_DOUBLE_EQ ((double) processor->parameters().state.getProperty ("uiScale"), storedFor (row.size.x));
        editor.reset();
    }
}

TEST_F (EditorOpen, FreshInstanceStartsOutOfAssignModeWithTheFrameInPlace)
{
    auto& ed = openEditor();
    EXPECT_EQ (ed.assignMode.get(), 0);
    EXPECT_EQ (ed.content.getBounds(), juce::Rectangle<int> (0, 0, 892, 735));
    EXPECT_TRUE (ed.isResizable());
    EXPECT_FALSE (ed.getWantsKeyboardFocus());
    EXPECT_FALSE (ed.levelKnob.getWantsKeyboardFocus());

    auto* constrainer = ed.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the design size at 0.8 and 1.8: 892 * 0.8 = 713.6 gives 714, and 892 * 1.8 =
    // 1605.6 gives 1606.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 892.0 / 735.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 714);
    EXPECT_EQ (constrainer->getMinimumHeight(), 588);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1606);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1323);
}

class EditorResize : public EditorFixture {};

TEST_F (EditorResize, ContentScalesWithTheWidthAndKeepsItsDesign)
{
    auto& ed = openEditor();

    const juce::Rectangle<int> title { 12, 10, 440, 24 }, level { 826, 68, 48, 57 }, signature { 772, 709, 100, 14 };
    for (const int width : { 892, 1338 })
    {
        SCOPED_TRACE (width);
        // The height follows the design's ratio: 1338 * 735 / 892 = 1102.5, a tie that goes to
        // 1102. The children's bounds must be the same in both passes, because they are in design
        // units and the transform alone enlarges them.
        ed.setSize (width, (int) std::nearbyint ((float) width * 735.0f / 892.0f));
        const float s = (float) width / 892.0f;
        EXPECT_EQ (ed.content.getBounds(), juce::Rectangle<int> (0, 0, 892, 735));
        EXPECT_EQ (ed.content.getTransform(), juce::AffineTransform::scale (s));
        EXPECT_DOUBLE_EQ ((double) processor->parameters().state.getProperty ("uiScale"), (double) s);
        EXPECT_EQ (ed.titleView.getBounds(), title);
        EXPECT_EQ (ed.levelKnob.getBounds(), level);
        EXPECT_EQ (ed.signatureView.getBounds(), signature);
    }
}

TEST_F (EditorResize, HostSizesOutsideTheRatioShowTheBackground)
{
    auto& ed = openEditor();
    // The scale comes from the width alone, so it stays at 1.0 and the content ends at y = 735.
    // The probed points all lie below that, in the strip the content leaves uncovered.
    ed.setSize (892, 900);
    EXPECT_DOUBLE_EQ ((double) processor->parameters().state.getProperty ("uiScale"), 1.0);

    const auto image = snapshot (ed);
    for (const auto& at : { juce::Point<int> (3, 740), juce::Point<int> (450, 820), juce::Point<int> (860, 880) })
        EXPECT_EQ (pixel (image, at.x, at.y).getARGB(), Pal::bg.getARGB()) << at.toString();
}

TEST_F (EditorResize, CollapsedWindowStoresNothing)
{
    auto& ed = openEditor();
    ed.setSize (1338, 1102);
    const auto transform = ed.content.getTransform();

    // A width of 0 would mean a scale of 0, a transform with no inverse, and storing it would
    // spoil the next opening. Both must stay at the 1.5 of the size before.
    ed.setSize (0, 1102);
    EXPECT_EQ (ed.content.getTransform(), transform);
    EXPECT_DOUBLE_EQ ((double) processor->parameters().state.getProperty ("uiScale"), 1.5);

    // And the next open is still at the last real size.
    editor.reset();
    EXPECT_EQ (openEditor().getWidth(), 1338);
}

class EditorTexts : public EditorFixture {};

TEST_F (EditorTexts, FrameTextsAndTooltips)
{
    auto& ed = openEditor();

    // The level tip is expected on the knob and on its slider, because JUCE's tooltip window asks
    // just the component under the pointer and not its parents.
    struct Row { const char* what; juce::String actual, expected; };
    const Row rows[] = {
        { "title", ed.titleView.text, "Kestrune" },
        { "title, spoken", ed.titleView.getTitle(), "Kestrune, switch light or dark" },
        { "title tooltip", ed.titleView.getTooltip(), "click to switch light and dark" },
        { "signature, spoken", ed.signatureView.getTitle(), "vantle.music, open the palette" },
        { "signature tooltip", ed.signatureView.getTooltip(), "click to edit the colours" },
        { "level knob", ed.levelKnob.name, "level" },
        { "level tooltip", ed.levelKnob.getTooltip(), "output level. above 0 db adds warm drive" },
        { "level slider tooltip", ed.levelKnob.slider.getTooltip(), "output level. above 0 db adds warm drive" },
        { "level parameter", ed.levelKnob.paramId, "volume" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.what;

    EXPECT_EQ (ed.titleView.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (ed.signatureView.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (ed.tooltipWindow.getParentComponent(), &ed);
}

TEST (EditorLevelText, DriveAboveZeroDecibelsElsewhere)
{
    // The text has one decimal, and the edge cases sit around zero: 0.06 rounds up to 0.1 and
    // counts as drive, while -0.04 rounds to zero and must not show as "-0.0".
    struct Row { double v; const char* text; };
    const Row rows[] = {
        { 2.5, "+2.5 drive" }, { 6.0, "+6.0 drive" }, { 0.06, "+0.1 drive" },
        { 0.0, "0.0 db" }, { -0.04, "0.0 db" }, { -12.0, "-12.0 db" }, { -36.0, "-36.0 db" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (MultibandFXEditor::levelText (row.v), row.text) << row.v;
}

class EditorHandlers : public EditorFixture {};

TEST_F (EditorHandlers, TitleClicksSwitchTheLookAndTwoLeaveTheSettingAsItWas)
{
    auto& ed = openEditor();
    // A copy, since the click changes the palette's tokens in place.
    const auto lightPaper = Pal::bg;
    EXPECT_EQ (lightPaper.getARGB(), 0xffece5d6u);

    const auto settingsFile = ed.theme.settings->getFile();
    const auto clickTitle = [&] { Mouse::click (ed.titleView, {}, { 20.0f, 12.0f }); };

    clickTitle();
    EXPECT_EQ (Pal::bg.getARGB(), 0xff121012u);
    EXPECT_FALSE (ed.theme.light);
    {
        // A second PropertiesFile reads what has reached the disk, not what the theme holds in
        // memory. The fallback here is true, so a missing key would fail the check too.
        juce::PropertiesFile onDisk (settingsFile, vantle::ui::sharedSettingsOptions());
        EXPECT_FALSE (onDisk.getBoolValue ("light", true));
    }

    clickTitle();
    EXPECT_EQ (Pal::bg, lightPaper);
    EXPECT_TRUE (ed.theme.light);
    juce::PropertiesFile onDisk (settingsFile, vantle::ui::sharedSettingsOptions());
    EXPECT_TRUE (onDisk.getBoolValue ("light", true));
}

TEST_F (EditorHandlers, ResetEmptiesSlotsAndDefaultsParameters)
{
    auto& ed = openEditor();
    ed.model.slotEditing.setFxType (1, 1, 4);
    ed.model.modulation.toggleAssignment ("volume", 2);
    param ("volume").setValueNotifyingHost (0.9f);

    ed.resetAll();
    EXPECT_EQ (ed.model.slotEditing.fxType (1, 1), 0);
    EXPECT_TRUE (ed.model.modulation.getAssignments().empty());
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("volume")->load(), 0.0f);
}

TEST_F (EditorHandlers, TimerRefreshesTheKnobsFromTheAssignments)
{
    auto& ed = openEditor();
    ed.model.modulation.toggleAssignment ("volume", 5);
    EXPECT_EQ (ed.levelKnob.tint, 0);
    // Called directly, so this half does not depend on timing: the assignment alone leaves the
    // tint at 0 until a refresh copies it to the knob.
    ed.timerCallback();
    EXPECT_EQ (ed.levelKnob.tint, 5);
    // The look-and-feel gets nothing but the slider when it draws, so the tint has to travel in
    // the slider's properties.
    EXPECT_EQ ((int) ed.levelKnob.slider.getProperties()["tint"], 5);

    // The running timer finds a change made behind its back.
    ed.model.modulation.toggleAssignment ("volume", 5);
    EXPECT_TRUE (pumpUntil ([&] { return ed.levelKnob.tint == 0; }));
}
