/*
 * Checks when Motion asks the system about reduced motion and how its menu fade behaves. The
 * clock, the system query and a forced answer can be replaced, so the cache is tested without
 * waiting. The fade is started by a posted call, so those tests run the message loop before they
 * look at the result.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/Motion.h"

using namespace vantle::ui;

namespace
{
class MotionTest : public ::testing::Test
{
protected:
    // These hooks are static and their lambdas refer to locals of the test, so none may stay
    // installed after it ends.
    void TearDown() override
    {
        Motion::forceReducedForTesting (std::nullopt);
        Motion::setSystemQueryForTesting ({});
        Motion::setClockForTesting ({});
    }
};
} // namespace

TEST_F (MotionTest, AsksTheSystemAtMostOnceEvery3000Ms)
{
    juce::uint32 now = 1000;
    int queries = 0;
    bool answer = true;
    Motion::setClockForTesting ([&] { return now; });
    Motion::setSystemQueryForTesting ([&] { ++queries; return answer; });

    struct Step
    {
        juce::uint32 at;
        bool systemAnswer;
        int queriesAfter;
        bool reduced;
    };
    // The system's answer flips while the cached one is still valid, so a wrong refresh shows in
    // the result as well as in the query count.
    const Step steps[] = {
        { 1000, true, 1, true },   // first call asks
        { 1100, false, 1, true },  // 100 ms later: cached
        { 4000, false, 1, true },  // exactly 3000 ms: still cached
        { 4001, false, 2, false }, // 3001 ms: asks again
        { 7001, true, 2, false },
        { 7002, true, 3, true },
    };
    for (const auto& s : steps)
    {
        now = s.at;
        answer = s.systemAnswer;
        EXPECT_EQ (Motion::reduced(), s.reduced) << s.at;
        EXPECT_EQ (queries, s.queriesAfter) << s.at;
    }

    // The counter wraps after 49 days; the cache still expires.
    now = 0xffffff00u;
    Motion::reduced();
    // The sum wraps to 2745, yet the unsigned difference from the last query is still 3001, so the
    // cache has expired.
    now = 0xffffff00u + 3001u;
    Motion::reduced();
    // Three queries come from the table, one from the jump to 0xffffff00 and one from after the
    // wrap.
    EXPECT_EQ (queries, 5);
}

TEST_F (MotionTest, ForcedAnswerBypassesTheSystem)
{
    int queries = 0;
    Motion::setSystemQueryForTesting ([&] { ++queries; return false; });
    {
        ScopedReducedMotion reduce (true);
        EXPECT_TRUE (Motion::reduced());
    }
    EXPECT_EQ (queries, 0);
    EXPECT_FALSE (Motion::reduced());
    EXPECT_EQ (queries, 1);
}

TEST_F (MotionTest, MenuFadesInFromTransparent)
{
    ScopedReducedMotion reduce (false);
    juce::Component window;
    window.setBounds (0, 0, 100, 80);
    Motion::fadeInMenu (window);
    EXPECT_EQ (window.getAlpha(), 0.0f);

    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The finished alpha is accepted too, because a short fade could start and end between two
    // polls.
    ASSERT_TRUE (kit_test::waitFor ([&] { return animator.isAnimating (&window) || window.getAlpha() == 1.0f; }));
    ASSERT_TRUE (kit_test::waitFor ([&] { return ! animator.isAnimating (&window); }));
    EXPECT_EQ (window.getAlpha(), 1.0f);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 100, 80));
}

TEST_F (MotionTest, ReducedMotionLeavesTheMenuAlone)
{
    ScopedReducedMotion reduce (true);
    juce::Component window;
    window.setAlpha (0.5f);
    // JUCE stores alpha in 8 bits, so 0.5 does not read back exactly; the stored value is compared
    // instead.
    const float before = window.getAlpha();
    Motion::fadeInMenu (window);

    bool drained = false;
    // Queued behind anything fadeInMenu may have posted, so once it has run a fade would have
    // started.
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (kit_test::waitFor ([&] { return drained; }));
    EXPECT_EQ (window.getAlpha(), before);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (&window));
}

TEST_F (MotionTest, MenuDeletedBeforeTheFadeRunsIsNotTouched)
{
    ScopedReducedMotion reduce (false);
    auto window = std::make_unique<juce::Component>();
    Motion::fadeInMenu (*window);
    // The window goes while the fade is still queued, so the posted call must notice that its
    // target is gone.
    window.reset();

    // Posted calls run in order: once this one has run, so has the fade.
    bool drained = false;
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (kit_test::waitFor ([&] { return drained; }));
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());
}
