/*
 * Checks the link that announces a newer version: when it shows, where it sits, what it opens and
 * how it is drawn. A test calls useFeed first, which loads a fake answer and installs a setup, and
 * then makes its links, so that the checker they share takes that setup. The request runs on the
 * checker's thread, while a link becomes visible from its timer poll; tests therefore wait for the
 * thread or for the feed's flags before they look. The scope from useFeed is declared before the
 * links so that it outlives them.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "UpdatesTestSupport.h"
#include "ui_kit/Platform.h"
#include "ui_kit/TextWidth.h"
#include "ui_kit/UpdateLink.h"

using namespace vantle::ui;
using namespace kit_test;

namespace
{
constexpr const char* kFeed = "https://vantle.music/versions.json";
// A day number: the fixture's clock returns 20500 * 86400000 + 1000 ms, one second into that day.
constexpr juce::int64 kToday = 20500;

// Links made in a test share a checker that reads a cache of its own and asks a fake feed.
class UpdateLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setLauncherForTesting ([this] (const juce::StringArray& command) { opened.add (command.joinIntoString ("|")); });
    }
    // The launcher captured this fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { platform::setLauncherForTesting ({}); }

    // The caller must keep the returned scope: dropping it brings the previous setup back, and
    // links made after that would not ask the fake feed.
    std::unique_ptr<ScopedUpdatesSetup> useFeed (const juce::String& body, bool block = false)
    {
        feed->block = block;
        // The gate stays open once signalled, so a second call in the same test has to close it
        // again for block to work.
        feed->gate.reset();
        feed->answers[kFeed] = answer (200, body);
        return std::make_unique<ScopedUpdatesSetup> (vantle::Updates::Setup {
            kFeed, temp.folder.getChildFile ("updates.json"), fakeFetchers (feed),
            [] { return kToday * 86400000 + 1000; } });
    }

    // Builds a release at a point relative to the component. The press is placed at its centre, so
    // the tests vary just the release point.
    static juce::MouseEvent release (juce::Component& c, juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 c.getLocalBounds().getCentre().toFloat(), now, 1, false);
    }

    TempFolder temp;
    std::shared_ptr<FakeFeed> feed = std::make_shared<FakeFeed>();
    juce::StringArray opened;
};

bool fetchDone (UpdateLink& link)
{
    return waitFor ([&] { return ! link.updates->isThreadRunning(); });
}
} // namespace

TEST_F (UpdateLinkTest, HiddenUntilANewerVersionIsKnownThenShownWithinOnePoll)
{
    struct Case
    {
        const char* feed;
        bool shown;
    };
    const Case cases[] = { { R"({"kestrune": "1.0.1"})", true }, { R"({"kestrune": "1.0.0"})", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.feed);
        // The first case leaves today's 1.0.1 in the cache; if kept, it would spare the second
        // case its request and show the link.
        temp.folder.getChildFile ("updates.json").deleteFile();
        auto scope = useFeed (c.feed, true);
        Theme theme (temp.settings());
        juce::Component owner;
        UpdateLink link (theme);
        EXPECT_FALSE (link.isVisible());
        owner.addAndMakeVisible (link);
        EXPECT_FALSE (link.isVisible()) << "an owner showing it does not show it while nothing newer is known";

        link.stopTimer(); // the test runs the polls itself
        feed->gate.signal();
        ASSERT_TRUE (fetchDone (link));
        // One poll after the answer is enough: 1.0.1 is above the built-in 1.0.0 and shows the
        // link, while 1.0.0 equals it and does not.
        link.timerCallback();
        EXPECT_EQ (link.isVisible(), c.shown);
    }
}

TEST_F (UpdateLinkTest, LinksShareOneCheckerAndOneRequest)
{
    auto scope = useFeed (R"({"kestrune": "2.0"})");
    Theme theme (temp.settings());
    UpdateLink first (theme), second (theme);
    EXPECT_EQ (&first.updates.get(), &second.updates.get());
    ASSERT_TRUE (fetchDone (first));
    EXPECT_EQ (feed->requests(), 1);
    EXPECT_TRUE (waitFor ([&] { return first.isVisible() && second.isVisible(); }));
    EXPECT_EQ (first.updates->newerVersion(), "2.0");
}

TEST_F (UpdateLinkTest, ClosingTheLastLinkCancelsAHangingRequest)
{
    auto scope = useFeed (R"({"kestrune": "2.0"})", true);
    Theme theme (temp.settings());
    auto first = std::make_unique<UpdateLink> (theme);
    auto second = std::make_unique<UpdateLink> (theme);
    // Without this wait the links could be gone before the request began, leaving nothing to
    // cancel.
    ASSERT_TRUE (waitFor ([&] { return feed->entered.load(); }));

    first.reset();
    EXPECT_FALSE (feed->cancelled) << "another link still holds the checker";
    second.reset();
    // Checked without waiting: destroying the last link must not return before the request has
    // been cancelled and has come back.
    EXPECT_TRUE (feed->cancelled);
    EXPECT_TRUE (feed->returned) << "the thread ended on its own";
}

TEST_F (UpdateLinkTest, TooltipBoundsAndClick)
{
    auto scope = useFeed (R"({"kestrune": "1.0.1"})");
    Theme theme (temp.settings());
    UpdateLink link (theme);
    EXPECT_EQ (link.getTooltip(), "a new version is in your downloads at https://vantle.music");
    EXPECT_EQ (link.getTitle(), "update available");

    link.placeBeside (892, 709, 14);
    const int w = juce::roundToInt (textWidth (theme.font (8.47f), "update available"));
    // With a text width of 80 the left edge is 892 - 80 - 90 = 722 and the width 88, so the right
    // edge is 810.
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (892 - w - 90, 709, w + 8, 14));
    EXPECT_EQ (link.getRight() + 82, 892) << "its text ends 82 pixels left of the anchor";

    link.mouseUp (release (link, { (float) link.getWidth() + 3.0f, 7.0f }));
    link.mouseUp (release (link, { 5.0f, -1.0f }));
    EXPECT_TRUE (opened.isEmpty()) << "a release outside opens nothing";

    link.mouseUp (release (link, { 5.0f, 7.0f }));
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], "xdg-open|https://vantle.music/downloads/");
}

TEST_F (UpdateLinkTest, HoverUnderlinesAndShiftsTheColourPerLook)
{
    auto scope = useFeed (R"({"kestrune": "1.0.1"})");
    Theme theme (temp.settings());
    UpdateLink link (theme);
    link.stopTimer();
    link.placeBeside (892, 709, 14);

    // Drawing at four times the size gives thin strokes solid pixels. The underline is then
    // sampled at row ceil (11.235 * 4) + 1 = 46 of 56.
    constexpr float scale = 4.0f;
    const float tw = textWidth (theme.font (8.47f), link.text);
    // Rows below every glyph (the font's full height ends at half the height plus half the font).
    const int underlineRow = (int) std::ceil ((7.0f + 8.47f / 2.0f) * scale) + 1;
    // The text is right-aligned. Two pixels are left out at either end, where smoothed edges could
    // be too faint to count.
    const int textLeft = (int) std::ceil (((float) link.getWidth() - tw) * scale) + 2;
    const int textRight = (int) std::floor ((float) link.getWidth() * scale) - 2;

    // The colour of the most solid pixel of the text (unpremultiplied), and the ink below the text.
    const auto probe = [&] (bool hover) {
        link.hover = hover;
        const auto image = link.createComponentSnapshot (link.getLocalBounds(), true, scale);
        juce::Colour solid;
        for (int y = 0; y < underlineRow - 2; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > solid.getAlpha())
                    solid = image.getPixelAt (x, y);
        int inked = 0;
        for (int x = textLeft; x < textRight; ++x)
            inked += image.getPixelAt (x, underlineRow).getAlpha() > 200 ? 1 : 0;
        return std::pair { solid, inked };
    };
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6
            && std::abs (a.getBlue() - b.getBlue()) <= 6;
    };

    for (const bool light : { true, false })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        theme.light = light;
        theme.palette = theme.paletteFor (light);
        const auto active = theme.palette.active;
        // Hover darkens by a fifth in the light look and brightens by a fifth in the dark one,
        // capped at 1. A dark look's colour already at full brightness would not change, which the
        // next assertion rules out.
        const auto hovered = active.withBrightness (juce::jmin (1.0f, active.getBrightness() * (light ? 0.8f : 1.2f)));
        ASSERT_FALSE (near (active, hovered)) << "the looks' colours make the hover visible";

        link.mouseExit (release (link, {}));
        EXPECT_FALSE (link.hover);
        const auto [still, stillInk] = probe (false);
        EXPECT_TRUE (near (still, active)) << hex (still) << " " << hex (active);
        EXPECT_EQ (stillInk, 0);

        link.mouseEnter (release (link, {}));
        EXPECT_TRUE (link.hover);
        const auto [over, overInk] = probe (true);
        EXPECT_TRUE (near (over, hovered)) << hex (over) << " " << hex (hovered);
        EXPECT_EQ (overInk, textRight - textLeft) << "an underline under the whole text";
    }
}
