/*
 * Works the convolution panel as a user would, through its item box, decay knob, "reverse" and
 * "load", and reads the outcome from the slot's convolution engine through ProcessorTestSeam. Item
 * n of the box is stored as convIR n - 1 and arrives in the engine under the key "built in " plus
 * that number. A picked file arrives under its full path and leaves the parameters alone. Loads
 * may finish after the control's callback has returned, so the tests use pumpUntil for a result
 * they expect and a fixed pump where nothing may happen. A FileAnswer must be alive when "load" is
 * clicked, as it takes the place of the dialog.
 */
#include "SlotTestSupport.h"

#include "editor/slots/FxSlot.h"
#include "editor/slots/IrFileChooser.h"
#include "processor/ProcessorTestSeam.h"

using namespace slot_test;

namespace
{
// Answers the file dialog with a fixed file (empty: cancelled).
struct FileAnswer
{
    explicit FileAnswer (juce::File f) : file (std::move (f))
    {
        // The asker keeps this, because the test reads asked and startedIn afterwards, so the
        // object must outlive the clicks on "load". The posted answer carries copies of done and
        // the file instead and can still be delivered once the FileAnswer is gone.
        slots::setFileAskerForTesting ([this] (const juce::File& start, std::function<void (const juce::File&)> done) {
            ++asked;
            startedIn = start;
            // As the real dialog does, the answer comes later.
            juce::MessageManager::callAsync ([done, f = file] { done (f); });
        });
    }
    // Leaves no asker at all, whatever was installed before. Nesting two would therefore leave the
    // outer one without its asker as soon as the inner one ends.
    ~FileAnswer() { slots::setFileAskerForTesting ({}); }

    juce::File file;
    // Counts requests, not answers: it rises before the reply is posted, so a test that waits for
    // it still has to pump before it looks at the panel's reaction.
    int asked = 0;
    juce::File startedIn;
};

// Writes a stereo file at 48 kHz with one impulse in each channel; the default 4800 samples last
// 0.1 s. A failed ASSERT in here returns from this helper only, and the calling test goes on.
void writeWav (const juce::File& file, int bits, int samples = 4800)
{
    // FileOutputStream opens an existing file at its end, so an old file has to go first or the
    // new header would land behind its data.
    file.deleteFile();
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 10, 0.25f);
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the header when it is destroyed, so the file is
    // whole once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, samples);
}

class ConvolutionPanelTest : public SlotTest
{
protected:
    // Both slots are constructed before this body runs, so refresh() is what makes them take up
    // the types set here. The tests then use a.module and b.module directly.
    ConvolutionPanelTest()
    {
        processor.slotEditing().setFxType (0, 1, fxConvolution);
        processor.slotEditing().setFxType (2, 0, fxConvolution);
        for (auto* r : { &a, &b })
        {
            r->setBounds (0, 0, 284, 92);
            r->refresh();
        }
    }
    ~ConvolutionPanelTest() override { folder.deleteRecursively(); }

    ConvolutionEngine& engine (int band, int slot) { return ProcessorTestSeam::bands (processor)[(size_t) band].slots[slot].conv; }

    // The synchronous notification runs the panel's handler before this returns. ComboBox sends
    // nothing if the item is already selected, so itemId has to differ from the current one.
    void choose (FxSlot& r, int itemId) { r.module->choiceBox.setSelectedId (itemId, juce::sendNotificationSync); }

    // index counts from 0 while the box's item IDs count from 1: after choose (a, 4) the slot
    // plays index 3.
    bool plays (int band, int slot, int index) { return engine (band, slot).loadedKey == "built in " + juce::String (index); }

    FxSlot a { model.parameters, model.slotEditing, knobs, 0, 1 }, b { model.parameters, model.slotEditing, knobs, 2, 0 };
    // createTempFile only finds an unused name. Tests that need the folder create it themselves.
    juce::File folder = juce::File::createTempFile ("irs");
};
} // namespace

TEST_F (ConvolutionPanelTest, ItemsReverseAndDecayLoadThroughTheParameters)
{
    auto& e = engine (0, 1);

    choose (a, 4);
    EXPECT_EQ (raw (id ("convIR", 0, 1)), 3.0f);
    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 3); }));
    EXPECT_FLOAT_EQ (e.loadedDecay, 10.0f);
    EXPECT_FALSE (e.loadedReverse);

    a.module->toggleButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return e.loadedReverse; }));
    EXPECT_EQ (raw (id ("convRev", 0, 1)), 1.0f);
    EXPECT_TRUE (plays (0, 1, 3));

    // Below the loader's tolerance nothing reloads; beyond it the response follows.
    a.module->knob1.slider.setValue (9.97, juce::sendNotificationSync);
    // A reload that must not happen cannot be waited for, so a fixed time passes instead. 9.97 is
    // 0.03 from the loaded 10 and is ignored; 9.5 further down is 0.5 away and reloads.
    pump (200);
    EXPECT_FLOAT_EQ (e.loadedDecay, 10.0f);
    a.module->knob1.slider.setValue (9.5, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (e.loadedDecay - 9.5f) < 1e-3f; }));
    EXPECT_TRUE (plays (0, 1, 3));
    EXPECT_TRUE (e.loadedReverse);

    // Choosing the item "convIR" already names still loads it: after a picked file the box is empty.
    a.module->choiceBox.setSelectedId (0, juce::dontSendNotification);
    // "convIR" still holds 3, so choosing item 4 changes no parameter value. The planted key keeps
    // plays() false until a load really overwrites it.
    e.loadedKey = "a picked file";
    choose (a, 4);
    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 3); }));
}

TEST_F (ConvolutionPanelTest, PickedFileLoadsWholeAndNamesTheButton)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Cathedral Of Sound.wav");
    writeWav (file, 24);

    // Moves the slot off its defaults first, to index 5 and decay 4. The file must then load with
    // decay 10 although the knob still stands at 4.
    choose (a, 6);
    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 5); }));
    a.module->knob1.slider.setValue (4.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (engine (0, 1).loadedDecay - 4.0f) < 1e-3f; }));
    const auto values = allValues();

    FileAnswer answer (file);
    a.module->loadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return engine (0, 1).loadedKey == file.getFullPathName(); }));
    EXPECT_EQ (answer.asked, 1);
    auto& e = engine (0, 1);
    EXPECT_EQ (e.loadedIndex, -1);
    EXPECT_FLOAT_EQ (e.loadedDecay, 10.0f);
    EXPECT_FALSE (e.loadedReverse);
    // Ten characters of the file name fit, the space after "Cathedral" being the tenth.
    EXPECT_EQ (a.module->loadButton.getButtonText(), "Cathedral ");
    EXPECT_EQ (a.module->choiceBox.getSelectedId(), 0);
    EXPECT_EQ (allValues(), values);   // nothing of the file is in the state

    // The decay knob and "reverse" leave a picked file alone.
    a.module->knob1.slider.setValue (2.0, juce::sendNotificationSync);
    a.module->toggleButton.triggerClick();
    pump (300);
    EXPECT_EQ (e.loadedKey, file.getFullPathName());
    EXPECT_FLOAT_EQ (e.loadedDecay, 10.0f);

    // The same file again is loaded again, not skipped.
    e.loadedDecay = 3.0f;
    a.module->loadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (e.loadedDecay, 10.0f); }));
}

TEST_F (ConvolutionPanelTest, RefusedFilesChangeNothingAndSaySoUnderTheButton)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto floatFile = folder.getChildFile ("float.wav");
    writeWav (floatFile, 32);
    const auto eightBit = folder.getChildFile ("eight.wav");
    writeWav (eightBit, 8);
    const auto notWav = folder.getChildFile ("text.wav");
    notWav.replaceWithText ("RIFF but not really");
    const auto good = folder.getChildFile ("good.wav");
    writeWav (good, 16);

    choose (a, 3);
    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 2); }));
    const auto values = allValues();
    // The picture that says() compares with, so it has to be taken before the first refusal puts a
    // notice up.
    const auto quiet = a.module->createComponentSnapshot (a.module->getLocalBounds());
    const auto says = [&] {
        // The line is drawn, not only set: the area under "load" shows something it did not.
        const auto now = a.module->createComponentSnapshot (a.module->getLocalBounds());
        // Starts at y 75, where the "load" button ends (61 + 14). The button itself lies outside,
        // so a change in its look is not mistaken for a notice.
        const auto area = juce::Rectangle<int> (a.module->getWidth() - 124, 75, 116, 14);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (now.getPixelAt (x, y) != quiet.getPixelAt (x, y))
                    return true;
        return false;
    };

    const juce::File refused[] = { floatFile, eightBit, notWav, folder, folder.getChildFile ("missing.wav") };
    for (const auto& f : refused)
    {
        SCOPED_TRACE (f.getFullPathName());
        FileAnswer answer (f);
        a.module->loadButton.triggerClick();
        // From the second round on, the notice of the round before may still show the same text,
        // so the wait is for the request and the pump lets its answer arrive.
        ASSERT_TRUE (pumpUntil ([&] { return answer.asked == 1; }));
        pump (100);
        EXPECT_TRUE (plays (0, 1, 2));
        EXPECT_EQ (a.module->choiceBox.getSelectedId(), 3);
        EXPECT_EQ (a.module->loadButton.getButtonText(), "load");
        EXPECT_EQ (allValues(), values);
        EXPECT_EQ (a.module->notice, "the file could not be loaded");
        EXPECT_TRUE (says());
    }

    // A cancelled dialog says nothing; the next try takes the old notice away.
    {
        FileAnswer answer { juce::File() };
        a.module->loadButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return answer.asked == 1; }));
        pump (100);
        EXPECT_TRUE (plays (0, 1, 2));
        EXPECT_TRUE (a.module->notice.isEmpty());
        EXPECT_FALSE (says());
    }

    // Choosing an item after a refusal takes the notice away too.
    {
        FileAnswer answer (notWav);
        a.module->loadButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return a.module->notice.isNotEmpty(); }));
        choose (a, 5);
        // Checked without pumping: the notice goes inside the box's own callback, before the wait
        // for the new response.
        EXPECT_TRUE (a.module->notice.isEmpty());
        ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 4); }));
    }

    // A good file after a refusal loads, and the notice goes.
    {
        FileAnswer answer (eightBit);
        a.module->loadButton.triggerClick();
        // The block before left the notice empty, so this wait ends on a new refusal and not on an
        // old text.
        ASSERT_TRUE (pumpUntil ([&] { return a.module->notice.isNotEmpty(); }));
    }
    FileAnswer answer (good);
    a.module->loadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return engine (0, 1).loadedKey == good.getFullPathName(); }));
    EXPECT_TRUE (a.module->notice.isEmpty());
    EXPECT_EQ (a.module->loadButton.getButtonText(), "good");
}

TEST_F (ConvolutionPanelTest, ChooserOpensInTheUsersFolderOrElseAtHome)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto home = folder.getChildFile ("home");
    const auto irs = folder.getChildFile ("irs");
    ASSERT_TRUE (home.createDirectory());
    EXPECT_EQ (slots::chooserStartFolder (irs, home), home);   // not made yet
    irs.replaceWithText ("a file where the folder would be");
    EXPECT_EQ (slots::chooserStartFolder (irs, home), home);
    ASSERT_TRUE (irs.deleteFile() && irs.createDirectory());
    EXPECT_EQ (slots::chooserStartFolder (irs, home), irs);

    // The panel's "load" asks where the user's responses live, never the working folder.
    ScopedEnv env ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8());
    // The folder lies under XDG_DATA_HOME, so it is asked for after the variable is set.
    const auto userFolder = SlotEditing::userIRFolder();
    const auto userHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The round without the folder has to come first, since the second one creates it.
    for (const bool made : { false, true })
    {
        SCOPED_TRACE (made);
        if (made)
        {
            ASSERT_TRUE (userFolder.createDirectory());
        }
        FileAnswer answer { juce::File() };
        a.module->loadButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return answer.asked == 1; }));
        EXPECT_EQ (answer.startedIn, made ? userFolder : userHome);
    }
}

namespace
{
// Runs inside the swap: the width knobs hear the swapped values right after the decay knobs.
struct InsideSwap : juce::Slider::Listener
{
    // Has to be set before the listener is added: calling an empty std::function throws.
    std::function<void()> onEcho;
    void sliderValueChanged (juce::Slider*) override { onEcho(); }
};
} // namespace

TEST_F (ConvolutionPanelTest, SwappedPanelsNameWhatTheirSlotsPlay)
{
    // Decay, width and response differ between the slots so that the swap moves both width
    // sliders. A slider set to the value it already has calls no listener, and the count of two
    // echoes would fail.
    set (id ("convDecay", 0, 1), 10.0f);
    set (id ("convDecay", 2, 0), 5.0f);
    set (id ("convWidth", 0, 1), 2.0f);
    set (id ("convWidth", 2, 0), 8.0f);
    choose (a, 4);
    choose (b, 8);
    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 3) && plays (2, 0, 7); }));

    const auto keyA = engine (0, 1).loadedKey, keyB = engine (2, 0).loadedKey;
    const float decayA = engine (0, 1).loadedDecay, decayB = engine (2, 0).loadedDecay;

    // The swap echoes the new values into the old panels while it holds the processor lock;
    // by the time the width knobs hear theirs, the decay knobs have had theirs: nothing loaded.
    int echoes = 0;
    InsideSwap inside;
    inside.onEcho = [&] {
        ++echoes;
        EXPECT_EQ (engine (0, 1).loadedKey, keyA);
        EXPECT_EQ (engine (2, 0).loadedKey, keyB);
        EXPECT_FLOAT_EQ (engine (0, 1).loadedDecay, decayA);
        EXPECT_FLOAT_EQ (engine (2, 0).loadedDecay, decayB);
    };
    a.module->knob2.slider.addListener (&inside);
    b.module->knob2.slider.addListener (&inside);

    b.itemDropped ({ FxSlot::dragDescription (0, 1), &a, { 5, 5 } });
    EXPECT_EQ (echoes, 2);
    // inside is local while the slots belong to the fixture, so no slider may keep a pointer to
    // it. The swap can replace a module, hence the null checks; removing a listener that a slider
    // does not have does nothing.
    if (a.module != nullptr)
        a.module->knob2.slider.removeListener (&inside);
    if (b.module != nullptr)
        b.module->knob2.slider.removeListener (&inside);

    ASSERT_TRUE (pumpUntil ([&] { return plays (0, 1, 7) && plays (2, 0, 3); }));
    // A late load started by an echoed value could still undo the result, so it is checked again
    // after a wait.
    pump (200);
    EXPECT_TRUE (plays (0, 1, 7));
    EXPECT_TRUE (plays (2, 0, 3));
    EXPECT_FLOAT_EQ (engine (0, 1).loadedDecay, 5.0f);
    EXPECT_FLOAT_EQ (engine (2, 0).loadedDecay, 10.0f);
    ASSERT_NE (a.module, nullptr);
    ASSERT_NE (b.module, nullptr);
    EXPECT_EQ (a.module->choiceBox.getSelectedId(), 8);
    EXPECT_EQ (b.module->choiceBox.getSelectedId(), 4);
}

TEST_F (ConvolutionPanelTest, CatalogueOffersUpperCaseFilesAndAtMost128Entries)
{
    // A data folder of this test's own: other tests list the catalogue at the same time.
    const auto data = juce::File::createTempFile ("data");
    ASSERT_TRUE (data.createDirectory());
    ScopedEnv env ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
    const auto userFolder = SlotEditing::userIRFolder();
    ASSERT_TRUE (userFolder.isAChildOf (data));

    ASSERT_TRUE (userFolder.createDirectory());
    writeWav (userFolder.getChildFile ("Room.WAV"), 16);
    writeWav (userFolder.getChildFile ("hall.wav"), 16);
    userFolder.getChildFile ("notes.txt").replaceWithText ("x");

    {
        FxSlot r { model.parameters, model.slotEditing, knobs, 1, 1 };
        processor.slotEditing().setFxType (1, 1, fxConvolution);
        r.refresh();
        const auto& box = r.module->choiceBox;
        // 67 built-in entries and two wav files; the text file is left out. User files start at
        // index 67, and sorting makes the test independent of their order.
        ASSERT_EQ (box.getNumItems(), 69);
        juce::StringArray users { box.getItemText (67), box.getItemText (68) };
        users.sort (true);
        EXPECT_EQ (users, juce::StringArray ("hall", "Room"));
    }

    for (int i = 0; i < 70; ++i)
        writeWav (userFolder.getChildFile ("extra " + juce::String (i).paddedLeft ('0', 2) + ".wav"), 16, 64);
    {
        FxSlot r { model.parameters, model.slotEditing, knobs, 1, 1 };
        r.refresh();
        // 67 built-in entries and 72 user files would make 139, so the list is cut. Index 127
        // carries ID 128, the IDs being one ahead.
        EXPECT_EQ (r.module->choiceBox.getNumItems(), 128);
        EXPECT_EQ (r.module->choiceBox.getItemId (127), 128);
    }

    data.deleteRecursively();
}
