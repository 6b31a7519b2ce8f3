// The editor on the message thread: the whole window repainted into an image at uiScale 1.0
// (at 1x and at 2x pixel density, as on a HiDPI display), and its idle load while open with
// the processor prepared and silent (CPU time of the message thread over wall time).
#include <benchmark/benchmark.h>


#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorBenchSupport.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "../tests/support/WindowManagerAtoms.h"

namespace
{
// Before JUCE starts: lets a window open on an X server without a window manager.
const bool atomsCreated = (testing_support::createWindowManagerAtoms(), true);

// JUCE's message loop and an editor at uiScale 1.0 for one benchmark.
struct OpenEditor
{
    OpenEditor()
    {
        bench_support::prepareForEditor (processor, 1.0);
        editor.reset (dynamic_cast<MultibandFXEditor*> (processor.createEditor()));
        editor->setSize (892, 735);
        settleSplash();
    }

    ~OpenEditor()
    {
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    // JUCE's splash covers the first editor of a process for its first seconds on screen.
    void settleSplash()
    {
        const auto hasSplash = [this] {
            for (auto* child : editor->getChildren())
                if (dynamic_cast<juce::JUCESplashScreen*> (child) != nullptr)
                    return true;
            return false;
        };
        (void) editor->createComponentSnapshot (editor->getLocalBounds());
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (hasSplash() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    std::unique_ptr<MultibandFXEditor> editor;
};

void BM_EditorRepaint (benchmark::State& state)
{
    const float density = (float) state.range (0);
    OpenEditor open;
    auto& ed = *open.editor;

    juce::Image image (juce::Image::ARGB, juce::roundToInt (892 * density), juce::roundToInt (735 * density), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (density));
        ed.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (400, 300));
    }
    state.SetLabel (juce::String (density, 0).toStdString() + "x pixel density");
}
BENCHMARK (BM_EditorRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_EditorIdle (benchmark::State& state)
{
    OpenEditor open;
    auto& ed = *open.editor;

    // On screen when there is one, so repaints are real; timers run either way.
    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (onScreen)
    {
        ed.addToDesktop (0);
        ed.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    // The message loop as a host runs it: blocking until there is work, for ten seconds.
    // (The loop stays stopped afterwards, so this benchmark comes last.)
    constexpr int seconds = 10;
    double share = 0.0;
    for (auto _ : state)
    {
        const double cpu0 = bench_support::threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        juce::Timer::callAfterDelay (seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        share = (bench_support::threadCpuSeconds() - cpu0) / wall;
    }
    state.counters["message_thread_cpu_percent"] = share * 100.0;
    state.SetLabel (onScreen ? "on screen" : "headless");
}
BENCHMARK (BM_EditorIdle)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
