/*
 * Renders the whole editor and compares it with stored golden images in both looks, then checks
 * that the comparison notices small mistakes. Both tests go through whole(), which opens the
 * editor on first use and afterwards reuses it at the 892 x 735 design size, so a switched look
 * carries over to the next snapshot.
 */
#include "editor/EditorFixture.h"

#include "editor/Pal.h"

using namespace editor_test;

// The whole editor at uiScale 1.0 in its default state, still (reduced motion on).
class EditorGolden : public EditorFixture
{
protected:
    juce::Image whole()
    {
        vantle::ui::Motion::forceReducedForTesting (true);
        auto& ed = editor != nullptr ? *editor : openEditor();
        ed.setSize (892, 735);
        pump (50);
        return snapshot (ed);
    }
};

TEST_F (EditorGolden, LightAndDark)
{
    const auto light = whole();
    EXPECT_TRUE (matchesGolden (light, "editor-light"));
    writePng (light, artefactsFolder().getChildFile ("editor-light.png"));
    writePng (snapshot (*editor, 2.0f), artefactsFolder().getChildFile ("editor-light@2x.png"));

    editor->toggleLight();
    const auto dark = whole();
    EXPECT_TRUE (matchesGolden (dark, "editor-dark"));
    writePng (dark, artefactsFolder().getChildFile ("editor-dark.png"));
    writePng (snapshot (*editor, 2.0f), artefactsFolder().getChildFile ("editor-dark@2x.png"));
}

TEST_F (EditorGolden, CompareCatchesAOnePixelMoveAndAWrongColour)
{
    if (gui_test::updateGoldens)
        GTEST_SKIP() << "goldens are being written";

    const auto golden = loadGolden ("editor-light");
    ASSERT_TRUE (golden.isValid());
    auto& ed = openEditor();
    EXPECT_LE (differingShare (whole(), golden, goldenTolerance), goldenMaxShare);

    ed.levelKnob.setBounds (ed.levelKnob.getBounds().translated (1, 0));
    EXPECT_GT (differingShare (snapshot (ed), golden, goldenTolerance), goldenMaxShare);

    // Lays the knob out again, so the next difference comes from the colour alone.
    ed.resized();
    Pal::caption = Pal::accent[4];
    EXPECT_GT (differingShare (snapshot (ed), golden, goldenTolerance), goldenMaxShare);

    // Writes the palette afresh; the match shows that both changes above are undone.
    ed.applyTheme();
    EXPECT_LE (differingShare (snapshot (ed), golden, goldenTolerance), goldenMaxShare);
}
