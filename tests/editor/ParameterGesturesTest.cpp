/*
 * Records what a host listener hears while the editor's gesture object writes parameters. The
 * write calls wrap a value in a begin and an end of their own, while the set calls send a bare
 * value and rely on the caller to open and close the gesture. Tests compare the whole ordered log,
 * so a missing, doubled or misplaced event fails.
 */
#include "editor/EditorFixture.h"

#include <limits>

#include "editor/EditorModel.h"

using namespace editor_test;

namespace
{
// What the host hears, in order: "begin", "end" and the normalised values sent.
struct HostLog : juce::AudioProcessorListener
{
    // Listens for as long as it lives, so it has to be destroyed before the processor; as a local
    // beside a fixture member it is.
    HostLog (juce::AudioProcessor& p, int index) : processor (p), watched (index) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        // Values are logged with three decimals. Events of other parameters are only counted,
        // which lets a test show that a write touched nothing else.
        if (index == watched)
            events.add (juce::String (v, 3));
        else
            ++others;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { log (index, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { log (index, "end"); }

    void log (int index, const char* what)
    {
        if (index == watched)
            events.add (what);
        else
            ++others;
    }

    juce::AudioProcessor& processor;
    const int watched;
    juce::StringArray events;
    int others = 0;
};

int indexOf (MultibandFXProcessor& p, const juce::String& id)
{
    return p.parameters().getParameter (id)->getParameterIndex();
}
} // namespace

class ParameterGesturesTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the home is there before the
    // processor and outlasts it.
    ScopedHome home;
    MultibandFXProcessor processor;
    EditorModel model { processor };
};

TEST_F (ParameterGesturesTest, AClickIsOneGestureAroundItsValue)
{
    // bandCompThresh: -60..0 dB, so -30 dB is the middle of the range.
    HostLog log (processor, indexOf (processor, "bandCompThresh1"));
    // A plain value is converted on the way: -30 in -60..0 is (-30 + 60) / 60 = 0.5. The 0.25 sent
    // next reads back as -60 + 0.25 * 60 = -45.
    model.parameters.gestures().writePlain ("bandCompThresh1", -30.0f);
    model.parameters.gestures().writeNormalised ("bandCompThresh1", 0.25f);
    EXPECT_EQ (log.events, juce::StringArray ({ "begin", "0.500", "end", "begin", "0.250", "end" }));
    EXPECT_EQ (log.others, 0);
    EXPECT_NEAR (model.parameters.rawValue ("bandCompThresh1"), -45.0f, 1.0e-3f);
}

TEST_F (ParameterGesturesTest, ADragSendsItsValuesInsideOneGesture)
{
    HostLog log (processor, indexOf (processor, "volume"));
    const auto g = model.parameters.gestures();
    g.begin ("volume");
    g.setNormalised ("volume", 0.1f);
    g.setNormalised ("volume", 0.2f);
    g.end ("volume");
    EXPECT_EQ (log.events, juce::StringArray ({ "begin", "0.100", "0.200", "end" }));
}

TEST_F (ParameterGesturesTest, UnknownIdsAndNonNumbersChangeNothing)
{
    // The host hears of every parameter's change: nothing but the empty gesture reaches it.
    HostLog log (processor, indexOf (processor, "volume"));
    const auto g = model.parameters.gestures();
    for (const juce::String id : { "", "noSuchParameter" })
    {
        g.writePlain (id, 1.0f);
        g.writeNormalised (id, 1.0f);
    }
    g.begin ("volume");
    // Non-finite values are dropped inside an open gesture, and the begin and end around them must
    // still arrive as a pair.
    g.setPlain ("volume", std::numeric_limits<float>::quiet_NaN());
    g.setNormalised ("volume", std::numeric_limits<float>::infinity());
    g.end ("volume");
    EXPECT_EQ (log.events, juce::StringArray ({ "begin", "end" }));
    EXPECT_EQ (log.others, 0);
}
