// The editor with an effect in all twelve visible slots (their panels' 50 ms timers included):
// the whole window repainted into an image at uiScale 1.0, and the idle load while open.
// The idle run stops the message loop for good: run it alone,
// --benchmark_filter=BM_EditorSlotsIdle.
#include <benchmark/benchmark.h>


#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorBenchSupport.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "../tests/support/WindowManagerAtoms.h"

namespace
{
// Evaluated during static initialisation, before a benchmark body can start JUCE; the comma
// expression makes the constant true.
const bool slotAtomsCreated = (testing_support::createWindowManagerAtoms(), true);

// Indexed by band, then slot. The FilledEditor constructor relies on fxStutter being at [0][3],
// where it sets the pattern parameter.
constexpr int filled[3][4] = { { fxReverb, fxDelay, fxCompressor, fxStutter },
                               { fxDoubler, fxPhaser, fxGranular, fxConvolution },
                               { fxHarmonizer, fxPanner, fxFlanger, fxWavefolder } };

// Does the costly set-up outside the timed loops: processor, twelve effects, editor, then the wait
// for the splash to go.
struct FilledEditor
{
    explicit FilledEditor (bool randomStutter)
    {
        bench_support::prepareForEditor (processor, 1.0);
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
                processor.slotEditing().setFxType (b, s, filled[b][s]);
        // The random pattern is the one whose preview repaints on its timer.
        if (randomStutter)
            if (auto* p = processor.parameters().getParameter (MultibandFXProcessor::fxParamId ("stuPattern", 0, 3)))
                p->setValueNotifyingHost (1.0f);
        // The slots are filled before the editor is created, so it opens on the full set of
        // panels.
        editor.reset (dynamic_cast<MultibandFXEditor*> (processor.createEditor()));
        editor->setSize (892, 735);

        // The splash is a child component of the editor, so it is gone once no child has that
        // type.
        const auto hasSplash = [this] {
            for (auto* child : editor->getChildren())
                if (dynamic_cast<juce::JUCESplashScreen*> (child) != nullptr)
                    return true;
            return false;
        };
        (void) editor->createComponentSnapshot (editor->getLocalBounds());
        // Gives up after 60 seconds, so a splash that never leaves cannot hang the run.
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (hasSplash() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ~FilledEditor()
    {
        // Only the idle run puts the window on the desktop; the repaint run paints into an image.
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    // Member order matters: JUCE starts before the processor and editor exist and shuts down after
    // both are gone, and the editor goes before the processor it belongs to.
    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    std::unique_ptr<MultibandFXEditor> editor;
};

void BM_EditorSlotsRepaint (benchmark::State& state)
{
    const float density = (float) state.range (0);
    FilledEditor open (false);
    auto& ed = *open.editor;

    // Density 2 gives 1784 x 1470 pixels for the same 892 x 735 editor.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (892 * density), juce::roundToInt (735 * density), true);
    for (auto _ : state)
    {
        // A new context each pass, because addTransform accumulates: a reused one would scale by 4
        // on the second pass at density 2.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (density));
        ed.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (400, 300));
    }
    state.SetLabel (juce::String (density, 0).toStdString() + "x pixel density, twelve panels");
}
BENCHMARK (BM_EditorSlotsRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_EditorSlotsIdle (benchmark::State& state)
{
    // Checked first, so a skipped run builds no processor or editor.
    if (! bench_support::messageLoopAvailable (state))
        return;

    FilledEditor open (state.range (0) != 0);
    auto& ed = *open.editor;

    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (onScreen)
    {
        ed.addToDesktop (0);
        ed.setVisible (true);
        // Lets the window open and its first paints pass before the CPU time is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    constexpr int seconds = 10;
    double share = 0.0;
    for (auto _ : state)
    {
        // The loop below runs on this thread, so its CPU time is the message thread's; other
        // threads are not counted.
        const double cpu0 = bench_support::threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        // Queued before the loop starts, since runDispatchLoop returns only once something stops
        // it.
        juce::Timer::callAfterDelay (seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        // Divided by the measured wall time, as the loop may end a little after ten seconds: 0.25
        // s of CPU over 10 s is 0.025, reported as 2.5 percent.
        share = (bench_support::threadCpuSeconds() - cpu0) / wall;
    }
    state.counters["message_thread_cpu_percent"] = share * 100.0;
    state.SetLabel (std::string (onScreen ? "on screen" : "headless") + (state.range (0) != 0 ? ", random stutter preview" : ""));
}
// Argument 1 selects the random stutter pattern, 0 leaves the default; one iteration, because the
// loop cannot be run again once stopped.
BENCHMARK (BM_EditorSlotsIdle)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
