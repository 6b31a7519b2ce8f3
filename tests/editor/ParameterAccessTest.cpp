/*
 * Checks that a known id reads the value just set, and that an unknown or empty one gives a null
 * parameter, a normalised 0 and the caller's own fallback.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/ParameterAccess.h"

// bandCompThresh runs over -60..0 dB, so the middle of its range is -30 dB.
TEST (ParameterAccess, LooksUpByIdAndFallsBackForUnknownOnes)
{
    MultibandFXProcessor processor;
    ParameterAccess access (processor.parameters());
    access.getParameter ("bandCompThresh1")->setValueNotifyingHost (0.5f);

    struct Row { const char* id; bool known; float normalised, raw; };
    const Row rows[] = {
        { "bandCompThresh1", true, 0.5f, -30.0f },
        { "notAParameter", false, 0.0f, 7.0f },
        { "", false, 0.0f, 7.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (access.getParameter (row.id) != nullptr, row.known);
        EXPECT_NEAR (access.normalisedValue (row.id), row.normalised, 1.0e-4f);
        // The fallback of 7 lies outside -60..0, so it cannot be mistaken for a real threshold.
        EXPECT_NEAR (access.rawValue (row.id, 7.0f), row.raw, 1.0e-3f);
    }
    EXPECT_EQ (&access.apvts(), &processor.parameters());
}
