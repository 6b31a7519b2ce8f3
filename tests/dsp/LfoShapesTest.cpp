/*
 * Checks the LFO waveform functions point by point against a table, then over dense sweeps for
 * range, step levels and number of changes per cycle. Each shape is read in two ways: with a noise
 * state, as while running, and with a null one, as a preview, where the random shapes must repeat
 * themselves exactly. A new shape needs a row in the table, since the row count is compared with
 * the library's own count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dsp/LfoShapes.h"

using qerl::lfo::frameName;
using qerl::lfo::frameValue;
using qerl::lfo::LfoNoise;

namespace
{
struct Point
{
    float x, expected;
};

struct ShapeCase
{
    int shape;
    const char* name;
    std::vector<Point> live;    // with the noise state below
    std::vector<Point> preview; // with no noise state
};

// Seed, previous and current held value, drift and white. The live rows follow from these: random
// 1 glides from -1 to 1 along -cos (pi x), so 0.25 gives -0.7071, random 2 stays at 1, drift is
// 0.3 and noise -0.7.
const LfoNoise testNoise { 0x1234u, -1.0f, 1.0f, 0.3f, -0.7f };

// Deterministic shapes must ignore the noise state, so both columns agree for them.
// Preview values were worked out by hand from the hash and the formulas.
const std::vector<ShapeCase> shapeTable {
    { 0, "sine", { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.75f, -1.0f } }, { { 0.25f, 1.0f } } },
    { 1, "triangle", { { 0.0f, -1.0f }, { 0.25f, 0.0f }, { 0.5f, 1.0f }, { 0.75f, 0.0f } }, { { 0.5f, 1.0f } } },
    { 2, "saw", { { 0.0f, -1.0f }, { 0.5f, 0.0f }, { 0.75f, 0.5f } }, { { 0.75f, 0.5f } } },
    { 3, "ramp", { { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 0.75f, -0.5f } }, { { 0.75f, -0.5f } } },
    { 4, "square", { { 0.0f, 1.0f }, { 0.49f, 1.0f }, { 0.5f, -1.0f }, { 0.99f, -1.0f } }, { { 0.5f, -1.0f } } },
    { 5, "pulse", { { 0.24f, 1.0f }, { 0.25f, -1.0f } }, { { 0.1f, 1.0f } } },
    { 6, "thin pulse", { { 0.09f, 1.0f }, { 0.1f, -1.0f }, { 0.5f, -1.0f } }, { { 0.05f, 1.0f } } },
    { 7, "4 steps", { { 0.1f, -1.0f }, { 0.3f, -1.0f / 3.0f }, { 0.6f, 1.0f / 3.0f }, { 0.9f, 1.0f } }, { { 0.9f, 1.0f } } },
    { 8, "8 steps", { { 0.0f, -1.0f }, { 0.2f, -1.0f + 1.0f / 3.5f }, { 0.999f, 1.0f } }, { { 0.999f, 1.0f } } },
    { 9, "rise", { { 0.0f, -1.0f }, { 0.5f, -0.7615942f }, { 0.9999999f, 1.0f } }, { { 0.5f, -0.7615942f } } },
    { 10, "fall", { { 0.0f, 1.0f }, { 0.25f, -0.2878285f }, { 0.9999999f, -1.0f } }, { { 0.25f, -0.2878285f } } },
    { 11, "bump", { { 0.0f, -1.0f }, { 0.25f, 0.4142136f }, { 0.5f, 1.0f } }, { { 0.5f, 1.0f } } },
    { 12, "harmonic", { { 0.0f, 0.0f }, { 0.1f, 0.8506508f } }, { { 0.1f, 0.8506508f } } },
    { 13, "chirp", { { 0.0f, 0.0f }, { 0.3f, 0.7705132f } }, { { 0.3f, 0.7705132f } } },
    { 14, "random 1", { { 0.0f, -1.0f }, { 0.25f, -0.7071068f }, { 0.5f, 0.0f } },
      { { 0.1f, -0.0292484f }, { 0.25f, 0.9790951f }, { 0.6f, 0.7266855f } } },
    { 15, "random 2", { { 0.0f, 1.0f }, { 0.7f, 1.0f } }, { { 0.05f, -0.3343328f }, { 0.5f, 0.0311055f } } },
    { 16, "drift", { { 0.2f, 0.3f } }, { { 0.3f, 0.0057968f } } },
    { 17, "noise", { { 0.4f, -0.7f } }, { { 0.001f, -0.2593500f }, { 0.5f, 0.8129870f } } },
};
} // namespace

TEST (LfoShapes, TableOfNamesLiveValuesAndPreviews)
{
    ASSERT_EQ (shapeTable.size(), (size_t) qerl::lfo::numShapes);

    for (const auto& c : shapeTable)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (frameName (c.shape), c.name);

        // 8 steps at x = 0.2: 0.2 x 8 = 1.6 lies in step 1, and steps are 2/7 apart, so the value
        // is -1 + 1/3.5 = -0.7143.
        for (const auto& p : c.live)
            EXPECT_NEAR (frameValue (c.shape, p.x, &testNoise), p.expected, 2e-5f) << "live at x = " << p.x;

        for (const auto& p : c.preview)
            EXPECT_NEAR (frameValue (c.shape, p.x, nullptr), p.expected, 2e-5f) << "preview at x = " << p.x;

        // Shapes below 14 must be bit-identical with and without a noise state; from 14 on the two
        // readings are expected to differ.
        if (c.shape < 14)
        {
            for (int j = 0; j < 100; ++j)
                EXPECT_EQ (frameValue (c.shape, j / 100.0f, &testNoise), frameValue (c.shape, j / 100.0f, nullptr));
        }
    }
}

TEST (LfoShapes, IndicesOutsideTheTableGiveZeroAndNoName)
{
    // 18 is the first index past the last shape; value and name lookup must both handle it without
    // reading beyond their tables.
    for (int shape : { -1, 18, 1000 })
    {
        EXPECT_EQ (frameValue (shape, 0.3f, &testNoise), 0.0f);
        EXPECT_EQ (frameValue (shape, 0.3f, nullptr), 0.0f);
        EXPECT_STREQ (frameName (shape), "");
    }
}

TEST (LfoShapes, SteppedShapesTakeExactlyTheirLevels)
{
    std::set<float> four, eight;
    for (int j = 0; j < 4000; ++j)
    {
        const float x = j / 4000.0f;
        four.insert (frameValue (7, x, nullptr));
        eight.insert (frameValue (8, x, nullptr));
    }

    ASSERT_EQ (four.size(), 4u);
    const float levels[] = { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f };
    int level = 0;
    // A set is sorted, so its members come out in the ascending order of levels.
    for (float v : four)
        EXPECT_NEAR (v, levels[level++], 1e-6f);
    ASSERT_EQ (eight.size(), 8u);
    EXPECT_EQ (*eight.begin(), -1.0f);
    EXPECT_EQ (*eight.rbegin(), 1.0f);
}

TEST (LfoShapes, PreviewsAreRepeatableAndStepAtTheirSegmentCounts)
{
    struct Steps
    {
        int shape;
        int changesPerCycle;
    };

    for (const auto [shape, changes] : { Steps { 15, 6 }, Steps { 17, 120 } })
    {
        int seen = 0;
        float previous = frameValue (shape, 0.0f, nullptr);
        // The segments divide the 24000 points evenly: 4000 each for six, 200 each for 120. Going
        // back to x = 0 counts the step from the last segment to the first, so the changes equal
        // the segments rather than one fewer.
        const int n = 24000;
        for (int j = 1; j <= n; ++j)
        {
            const float x = (float) (j % n) / (float) n; // ends back at 0: the cycle's last step
            const float v = frameValue (shape, x, nullptr);
            EXPECT_EQ (v, frameValue (shape, x, nullptr));
            seen += v != previous ? 1 : 0;
            previous = v;
        }
        // Neighbouring hash values could coincide; none do for these addends.
        EXPECT_EQ (seen, changes) << frameName (shape);
    }
}

TEST (LfoShapes, EveryShapeStaysInRangeAndFiniteForAnyPhase)
{
    // Opposite extremes of the four values, so that a glide between held values runs over the full
    // range in both directions.
    const LfoNoise extremes[] = { { 1u, -1.0f, 1.0f, -1.0f, 1.0f }, { 2u, 1.0f, -1.0f, 1.0f, -1.0f } };

    for (int shape = 0; shape < qerl::lfo::numShapes; ++shape)
    {
        for (int j = 0; j < 1000; ++j)
        {
            const float x = j / 1000.0f;
            for (const auto* n : { &extremes[0], &extremes[1], (const LfoNoise*) nullptr })
            {
                const float v = frameValue (shape, x, n);
                EXPECT_TRUE (v >= -1.00001f && v <= 1.00001f) << frameName (shape) << " at " << x << " gives " << v;
            }
        }

        // A phase a caller failed to wrap is read as its place in the cycle, never past the top step.
        for (float x : { 1.0f, 1.25f, -0.75f, NAN, INFINITY, -INFINITY })
        {
            // 1.25 and -0.75 both mean 0.25, and 1.0 means 0. NaN and the infinities have no place
            // in a cycle, so only a finite value in range is required.
            const float v = frameValue (shape, x, &extremes[0]);
            EXPECT_TRUE (std::isfinite (v) && v >= -1.00001f && v <= 1.00001f) << frameName (shape) << " at " << x;
        }
        // Exact equality is possible because 1.25 - 1 is exactly 0.25 in float.
        EXPECT_EQ (frameValue (shape, 1.25f, nullptr), frameValue (shape, 0.25f, nullptr));
    }
}
