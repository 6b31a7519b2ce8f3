/*
 * Builds the panel of one effect slot from the table entry of its type and keeps it in step with
 * the slot. The constructor binds the knobs first, then sets up the switches, which may rename a
 * knob, and fetches the tips last, since they go by those names. Knobs write through slider
 * attachments; the switches, the toggle and the choice box write through write(). The name menu,
 * the file chooser and the posted reload can finish after the panel is gone, so their callbacks
 * hold a SafePointer. A timer ends the notice and follows the random stutter pattern.
 */
#include "FxModule.h"

#include <cmath>

#include "FxMenu.h"
#include "FxNames.h"
#include "IrFileChooser.h"
#include "Tooltips.h"
#include "dsp/FxParams.h"
#include "ParameterTable.h"
#include "dsp/StutterEffect.h"
#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/TextWidth.h"

namespace
{
constexpr float controlTextHeight = 8.47f;
}

FxModule::FxModule (ParameterAccess parameterAccess, SlotEditing& slotView, KnobContext& context, int bandIndex, int slotIndex, int fxType)
    : parameters (parameterAccess), slotEditing (slotView), knobContext (context), band (bandIndex), slot (slotIndex),
      type (fxType), spec (slots::panelSpec (fxType))
{
    const auto ks = knobs();
    for (size_t i = 0; i < ks.size(); ++i)
        if (spec.knobs[i].label != nullptr)
            bindKnob (*ks[i], i, spec.knobs[i]);

    // The doubler's voice knobs run 0..10 freely whichever voice they show.
    if (type == fxDoubler)
        showVoice (0);

    if (spec.togglePrefix != nullptr)
        setUpToggle();
    if (spec.choice != slots::Choice::none)
        setUpChoice();
    if (spec.modeSwitch != slots::SwitchKind::none)
        setUpModeSwitch();
    if (spec.manualSwitchPrefix != nullptr)
        setUpManualSwitch();

    if (spec.load)
    {
        styleButton (loadButton);
        // The old notice goes first, so that a message seen after the dialog belongs to this
        // attempt.
        loadButton.onClick = [this] {
            showNotice ({});
            slots::chooseImpulseResponseFile ([safe = juce::Component::SafePointer<FxModule> (this)] (const juce::File& file) {
                if (safe != nullptr)
                    safe->loadPickedFile (file);
            });
        };
        addAndMakeVisible (loadButton);
    }

    styleButton (removeButton);
    removeButton.onClick = [this] {
        if (onRemove)
            onRemove();
    };
    addAndMakeVisible (removeButton);

    nameMenu.name = slots::fxName (type);
    nameMenu.repaint();
    // The menu opens from a posted message, after the click's own handling has returned. The panel
    // may be gone by then, and again by the time a row is picked, so both steps check it.
    nameMenu.onClick = [this] {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<FxModule> (this)] {
            if (safe == nullptr)
                return;
            slots::showFxMenu (&safe->nameMenu, [safe] (int picked) {
                if (safe == nullptr)
                    return;
                // The row's refresh replaces this panel: nothing of it is used afterwards.
                auto& slotView = safe->slotEditing;
                const int b = safe->band, s = safe->slot;
                // A copy, because the member would be destroyed along with the panel that
                // setFxType() may cause to be replaced.
                const auto retyped = safe->onRetyped;
                slotView.setFxType (b, s, picked);
                if (retyped)
                    retyped();
            });
        });
    };
    addAndMakeVisible (nameMenu);

    // Has to follow the last addAndMakeVisible: it reaches only the children that exist by now.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    refreshTips();
    startTimer (50);
}

FxModule::~FxModule()
{
    stopTimer();
    // Attachments go before the sliders they bind.
    for (auto& a : attachments)
        a.reset();
    choiceBox.setLookAndFeel (nullptr);
}

//==============================================================================
juce::String FxModule::paramId (const char* prefix) const
{
    return SlotEditing::fxParamId (prefix, band, slot);
}

juce::String FxModule::voiceParamId (const char* prefix, int v) const
{
    return paramId (prefix) + "v" + juce::String (v);
}

// A NaN or infinite value gives the fallback as well, so callers can round or compare the result
// without a check of their own.
float FxModule::raw (const char* prefix, float fallback) const
{
    const float v = parameters.rawValue (paramId (prefix), fallback);
    return std::isfinite (v) ? v : fallback;
}

void FxModule::write (const char* prefix, float plainValue)
{
    parameters.gestures().writePlain (paramId (prefix), plainValue);
}

slots::texts::Context FxModule::textContext() const
{
    slots::texts::Context c;
    c.sync = syncMode;
    c.manual = manualSwitch.selected == 1;
    c.harmMode = parameters.rawValue (paramId ("harmMode"), 0.0f);
    return c;
}

//==============================================================================
void FxModule::bindKnob (QuibKnob& knob, size_t index, const slots::KnobSpec& k)
{
    knob.name = k.label;
    knob.repaint();

    // A voice knob starts out with the ID of voice 0; showVoice() replaces it on every change of
    // voice.
    const auto id = k.perVoice ? voiceParamId (k.prefix, 0) : paramId (k.prefix);
    knob.paramId = id;
    // A voice knob is attached by showVoice.
    if (! k.perVoice && parameters.getParameter (id) != nullptr)
        attachments[index] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters.apvts(), id, knob.slider);

    // Whole steps of the harmony and of the grains, over the parameters' finer ranges.
    if (type == fxHarmonizer && index == 0)
        knob.slider.setRange (0.0, 24.0, 1.0);
    // Both of these ranges have to come after the attachment, which sets the slider's range from
    // the parameter when it is made and would undo them.
    if (type == fxGranular && index == 2)
        knob.slider.setRange (0.0, 48.0, 1.0);

    if (k.format != slots::texts::Format::plain)
    {
        const auto f = k.format;
        // The context is gathered each time a text is asked for, not once at binding, so a switch
        // only has to repaint the knob to change its text.
        knob.format = [this, f] (double v) { return slots::texts::format (f, v, textContext()); };
    }

    // The step bars are drawn by the panel, not by the knob, so a turn of this knob must repaint
    // the panel; the timer only covers the random patterns.
    if (type == fxStutter && index == 1)
        knob.slider.onValueChange = [this] { repaint(); };
    // The processor follows "convDecay" itself; a file the user picked is left alone by it.
    if (type == fxConvolution && index == 0)
        knob.slider.onValueChange = [this] { knob1.repaint(); };

    addAndMakeVisible (knob);
}

void FxModule::setUpToggle()
{
    const juce::String text (spec.toggleText);
    if (toggleButton.getButtonText() != text)
        toggleButton.setButtonText (text);
    styleButton (toggleButton);
    toggleButton.setClickingTogglesState (true);
    toggleButton.setToggleState (raw (spec.togglePrefix) > 0.5f, juce::dontSendNotification);
    // The button flips itself before onClick runs, so the state read here is already the new one.
    toggleButton.onClick = [this] {
        const bool on = toggleButton.getToggleState();
        write (spec.togglePrefix, on ? 1.0f : 0.0f);
    };
    addAndMakeVisible (toggleButton);
}

void FxModule::setUpChoice()
{
    if (spec.choice == slots::Choice::impulseResponses)
    {
        // "convIR" names no more entries than these.
        const auto catalogue = SlotEditing::listIRs();
        const int offered = std::min ((int) catalogue.size(), slots::maxImpulseResponseItems);
        // An item's ID is its catalogue index plus one, since ID 0 means "nothing selected" in a
        // combo box. Entry 3 gets ID 4 and writes 3. An unnamed entry is left out without shifting
        // the IDs after it.
        for (int i = 0; i < offered; ++i)
            if (catalogue[(size_t) i].name.isNotEmpty())
                choiceBox.addItem (catalogue[(size_t) i].name, i + 1);
    }
    else
    {
        choiceBox.addItemList (slots::choiceItems (spec.choice), 1);
    }

    const bool exists = parameters.getParameter (paramId (spec.choicePrefix)) != nullptr;
    const int selectedId = exists ? slots::texts::rounded (raw (spec.choicePrefix)) + 1 : 1;
    // The default notification is asynchronous: it would arrive after onChange is set below and
    // write the parameter merely because the panel was opened.
    choiceBox.setSelectedId (selectedId, juce::dontSendNotification);
    choiceBox.setLookAndFeel (&getMultibandLAF());

    choiceBox.onChange = [this] {
        const int id = choiceBox.getSelectedId();
        if (id == 0)
            return;
        showNotice ({});
        // The processor loads a changed "convIR" itself; the same value written again changes
        // nothing there, yet the slot may play a picked file the box no longer names.
        const bool unchanged = slots::texts::rounded (raw (spec.choicePrefix, -1.0f)) == id - 1;
        // The comparison above has to come before this write, which makes the two values equal.
        // Its fallback of -1 matches no item, so a value that cannot be read counts as changed.
        write (spec.choicePrefix, (float) (id - 1));
        // textContext() hands "harmMode" to the knob texts, so the first knob is drawn again after
        // a choice.
        if (type == fxHarmonizer)
            knob1.repaint();
        // With "convIR" at 2 and a picked file playing, choosing item 3 writes 2 again; only this
        // call then brings the listed response back.
        if (type == fxConvolution && unchanged)
            reloadResponseSoon();
    };
    addAndMakeVisible (choiceBox);
}

void FxModule::setUpModeSwitch()
{
    modeSwitch.labels = slots::switchLabels (spec.modeSwitch);
    modeSwitch.repaint();

    switch (spec.modeSwitch)
    {
        case slots::SwitchKind::freeSync:
            syncMode = raw (spec.modeSwitchPrefix) > 0.5f;
            // Capped to the last label: with a single label even a synced slot selects index 0.
            modeSwitch.selected = std::min (syncMode ? 1 : 0, modeSwitch.labels.size() - 1);
            modeSwitch.onChange = [this] (int i) {
                // Set before the repaint, because the knob texts read syncMode through
                // textContext().
                syncMode = i == 1;
                write (spec.modeSwitchPrefix, syncMode ? 1.0f : 0.0f);
                knob1.repaint();
                repaint();
            };
            break;

        case slots::SwitchKind::reverbType:
            modeSwitch.selected = juce::jlimit (0, 2, slots::texts::rounded (raw (spec.modeSwitchPrefix)));
            // Replaces the label bindKnob() gave the knob, so the knobs must be bound before this
            // runs.
            knob2.name = slots::reverbKnob2Name (modeSwitch.selected);
            modeSwitch.onChange = [this] (int i) {
                write (spec.modeSwitchPrefix, (float) i);
                // The new name comes before refreshTips(), which looks the knob's tip up by it.
                knob2.name = slots::reverbKnob2Name (i);
                knob2.repaint();
                refreshTips();
            };
            break;

        case slots::SwitchKind::doublerVoice:
            modeSwitch.selected = 0;
            // The voice shown is a matter of the view alone: no parameter is written, the knobs
            // are just bound to other ones.
            modeSwitch.onChange = [this] (int v) { showVoice (v); };
            break;

        case slots::SwitchKind::compSpeed:
            // Shares the syncMode field with the freeSync case; a panel has one kind of mode
            // switch, so the two never meet.
            syncMode = raw (spec.modeSwitchPrefix) > 0.5f;
            modeSwitch.selected = syncMode ? 1 : 0;
            modeSwitch.onChange = [this] (int i) {
                syncMode = i == 1;
                write (spec.modeSwitchPrefix, syncMode ? 1.0f : 0.0f);
            };
            break;

        // The sweep labels belong to the second switch, see setUpManualSwitch(), and the
        // constructor does not call this method for none.
        case slots::SwitchKind::sweep:
        case slots::SwitchKind::none: break;
    }

    addAndMakeVisible (modeSwitch);
}

void FxModule::setUpManualSwitch()
{
    manualSwitch.labels = slots::switchLabels (slots::SwitchKind::sweep);
    manualSwitch.selected = raw (spec.manualSwitchPrefix) > 0.5f ? 1 : 0;
    knob1.name = slots::phaserKnob1Name (manualSwitch.selected == 1);
    manualSwitch.onChange = [this] (int i) {
        write (spec.manualSwitchPrefix, i == 1 ? 1.0f : 0.0f);
        knob1.name = slots::phaserKnob1Name (i == 1);
        knob1.repaint();
        refreshTips();
    };
    addAndMakeVisible (manualSwitch);
}

void FxModule::showVoice (int v)
{
    voice = juce::jlimit (0, params::numVoices - 1, v);
    const auto ks = knobs();

    // The old attachments must be gone before new ones are made. A new one sets the slider to its
    // parameter's value, and an old one still listening would write that into the previous voice:
    // going from voice 0 at 3 to voice 1 at 7 would leave 7 in both.
    for (size_t i = 0; i < 3; ++i)
        attachments[i].reset();

    for (size_t i = 0; i < 3; ++i)
    {
        auto& knob = *ks[i];
        const auto id = voiceParamId (spec.knobs[i].prefix, voice);
        knob.slider.setRange (0.0, 10.0, 0.0);
        // Where the parameter is missing no attachment follows, and the slider rests at 0 instead
        // of keeping the previous voice's value.
        knob.slider.setValue (parameters.rawValue (id, 0.0f), juce::dontSendNotification);
        if (parameters.getParameter (id) != nullptr)
            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters.apvts(), id, knob.slider);
        knob.paramId = id;
    }
    repaint();
}

//==============================================================================
void FxModule::reloadResponseSoon()
{
    // Posted, so that nothing decodes inside a slot edit's lock, and read from the parameters
    // when it runs, so that it loads what the slot holds by then.
    if (reloadPending)
        return;
    // Stays set until the posted call runs, so several requests in a row end in one load.
    reloadPending = true;

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<FxModule> (this)] {
        if (safe == nullptr)
            return;
        // Cleared before the load, so that a request made during it can post another.
        safe->reloadPending = false;
        safe->slotEditing.loadConvIRFromParams (safe->band, safe->slot);
    });
}

void FxModule::loadPickedFile (const juce::File& file)
{
    if (file == juce::File())
        return;   // cancelled
    if (! file.existsAsFile() || ! slotEditing.loadUserIR (band, slot, file))
    {
        // Refused: the slot keeps its response and the panel keeps naming it, so say why
        // nothing happened.
        showNotice (fileRefusedNotice);
        return;
    }

    // ID 0 empties the box, as the slot now plays something the list does not hold. It also makes
    // choosing the former item a change again; picking an item that is still selected would not
    // call onChange.
    choiceBox.setSelectedId (0, juce::dontSendNotification);
    // At most ten characters of the name: "cathedral-long.wav" shows as "cathedral-".
    loadButton.setButtonText (file.getFileNameWithoutExtension().substring (0, 10));
}

void FxModule::showNotice (const juce::String& text)
{
    // The same text again neither restarts the countdown nor is announced twice. The load button
    // clears the notice first, so a second refusal counts as new.
    if (text == notice)
        return;
    notice = text;
    noticeTicksLeft = text.isEmpty() ? 0 : noticeTicks;
    repaint (noticeArea());
    if (text.isNotEmpty())
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

//==============================================================================
void FxModule::refreshTips()
{
    for (auto* knob : knobs())
        knob->setTip (slots::tips::knobTip (type, knob->name));

    nameMenu.setTooltip (slots::tips::nameBoxTip());
    removeButton.setTooltip (slots::tips::removeTip());

    const auto modeTip = slots::tips::modeSwitchTip (type);
    if (modeTip.isNotEmpty())
        modeSwitch.setTooltip (modeTip);
    manualSwitch.setTooltip (slots::tips::manualSwitchTip());

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    choiceBox.setTooltip (slots::tips::choiceBoxTip (type, slots::tips::homeRelative (SlotEditing::userIRFolder(), home)));

    const auto toggleTip = slots::tips::toggleTip (type);
    if (toggleTip.isNotEmpty())
        toggleButton.setTooltip (toggleTip);
    loadButton.setTooltip (slots::tips::loadTip());
}

//==============================================================================
int FxModule::previewPattern() const
{
    const auto id = paramId ("stuPattern");
    if (parameters.getParameter (id) == nullptr)
        return 0;
    // The parameter counts patterns from 1, the result from 0, and the added half turns the cut to
    // int into rounding: 3.0 gives 2.5 and so pattern 2, 2.6 gives 2.1 and also 2. Anything that
    // falls below zero shows pattern 0.
    const double n = (double) raw ("stuPattern", 1.0f) - 1.0 + 0.5;
    return n < 0.0 ? 0 : (int) n;
}

bool FxModule::previewStepPlays (int step) const
{
    // In a random pattern bit k of the mask stands for step k, so a mask of 5 plays steps 0 and 2.
    // Fixed patterns come from the engine's own table, which step must not overrun.
    const int pattern = previewPattern();
    if (pattern >= StutterEngine::numPatterns)
        return ((slotEditing.randomMask (band, slot) >> step) & 1) != 0;
    return StutterEngine::PATTERNS[pattern][step] != 0;
}

void FxModule::paint (juce::Graphics& g)
{
    if (getWidth() > 0)
    {
        g.setColour (Pal::line);
        g.fillRect (0, 0, getWidth(), 1);
    }

    if (type == fxStutter)
    {
        // Taken before the bars are drawn: if the mask changes in between, the next timer tick
        // sees a difference and repaints.
        shownMask = slotEditing.randomMask (band, slot);
        for (int k = 0; k < 8; ++k)
        {
            g.setColour (previewStepPlays (k) ? Pal::ring : Pal::line);
            // The bars must stay inside previewArea, the only part the timer repaints. The last
            // one starts at 34 + 6 * 7 = 76 and ends at 80, just where the area does (34 + 46).
            g.fillRoundedRectangle (160.0f, 34.0f + 6.0f * (float) k, 16.0f, 4.0f, 1.0f);
        }
    }

    if (notice.isNotEmpty())
    {
        // Under the button the user just pressed, in the colour the save window says a failed save in.
        g.setFont (mbInterFont (controlTextHeight));
        g.setColour (Pal::title);
        g.drawText (notice, noticeArea(), juce::Justification::centredLeft, true);
    }
}

void FxModule::resized()
{
    const int w = getWidth();

    const int nameWidth = (int) std::round (vantle::ui::textWidth (mbInterFont (controlTextHeight), nameMenu.name));
    nameMenu.setBounds (8, 8, nameWidth + 26, 16);
    removeButton.setBounds (w - 52, 9, 44, 14);

    int x = 8;
    for (auto* knob : knobs())
    {
        // A knob the type does not use was never made visible by bindKnob(), so it takes no space
        // and the next one closes up.
        if (! knob->isVisible())
            continue;
        knob->setBounds (x, 28, 48, 57);
        x += 48;
    }

    if (type == fxConvolution)
    {
        choiceBox.setBounds (w - 124, 39, 116, 16);
        // noticeArea() relies on this place: the button ends at 61 + 14 = 75, and the notice
        // starts at 77 with the same left edge.
        loadButton.setBounds (w - 124, 61, 60, 14);
        toggleButton.setBounds (w - 60, 61, 52, 14);
        return;
    }

    struct Entry
    {
        juce::Component* control;
        int width, height;
    };
    std::vector<Entry> column;
    if (choiceBox.isVisible())
        column.push_back ({ &choiceBox, type == fxHarmonizer ? 76 : 68, 16 });
    if (modeSwitch.isVisible())
        column.push_back ({ &modeSwitch, SegSwitch::preferredWidth (modeSwitch.labels), 14 });
    if (manualSwitch.isVisible())
        column.push_back ({ &manualSwitch, SegSwitch::preferredWidth (manualSwitch.labels), 14 });
    if (toggleButton.isVisible())
        column.push_back ({ &toggleButton, 68, 14 });

    if (column.empty())
        return;
    // A toggle that stands alone is drawn narrower than one lined up under other controls.
    if (column.size() == 1 && column.front().control == &toggleButton)
        column.front().width = 44;

    int total = 4 * ((int) column.size() - 1);
    for (const auto& e : column)
        total += e.height;

    // Centres the column on y = 57. A box of 16 and a switch of 14 with their gap of 4 make 34, so
    // the box starts at 40 and the switch at 60, ending at 74.
    int y = 57 - total / 2;
    for (const auto& e : column)
    {
        e.control->setBounds (w - 8 - e.width, y, e.width, e.height);
        y += e.height + 4;
    }
}

void FxModule::timerCallback()
{
    // Has to come before the stutter check below, which ends the tick for every other type.
    if (noticeTicksLeft > 0 && --noticeTicksLeft == 0)
        showNotice ({});

    if (type != fxStutter || previewPattern() < StutterEngine::numPatterns)
        return;

    // Only the bars, and only when the audio thread drew a new pattern: an idle editor stays idle.
    const int mask = slotEditing.randomMask (band, slot);
    if (mask == shownMask)
        return;
    shownMask = mask;
    repaint (previewArea);
}

//==============================================================================
void FxModule::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
}

void FxModule::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FxModule::mouseDrag (const juce::MouseEvent& e)
{
    // Where the press began decides, not where the mouse is now: a drag that started on the remove
    // corner stays without effect even after leaving it.
    const auto press = e.getMouseDownPosition();
    if (press.y <= removeCornerBottom && press.x >= getWidth() - removeCornerWidth)
        return;
    // The distance is rounded first, so 5.5 pixels already start a drag and 5.4 do not.
    if (std::round (e.position.getDistanceFrom (e.mouseDownPosition)) < (float) dragThreshold)
        return;
    if (dragging)
        return;

    // Set before the callback, so onDragOut runs once per press; mouseDown() and mouseUp() clear
    // it for the next.
    dragging = true;
    if (onDragOut)
        onDragOut();
}
