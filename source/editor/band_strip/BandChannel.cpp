/*
 * Builds one band's strip and ties its controls to the parameters whose IDs end in the band
 * number. The knobs and solo follow their parameters through attachments; mute, compressor and
 * sidechain are written in click handlers and read back by syncButtons, which has to be called
 * when those parameters change elsewhere. Solo clicks go through a rule covering all three bands,
 * so one strip may write the others' parameters, and their attachments bring the change back as
 * click messages that onSolo must tell from real clicks.
 */
#include "BandChannel.h"

#include "editor/band_strip/BandStripText.h"
#include "editor/band_strip/SoloRule.h"
#include "editor/slots/FxSlot.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "editor/EditorFont.h"
#include "ui_kit/Riso.h"

// The band is clamped first because the LFO numbers and all IDs derive from it: band 1 gets LFO
// indices 1 and 4, and IDs such as bandLevel1.
BandChannel::BandChannel (ParameterAccess parameterAccess, SlotEditing& slotView, ModulationView& modulationView,
                          KnobContext& context, vantle::ui::Theme& theme, int bandIndex, juce::String bandName)
    : parameters (parameterAccess), slotEditing (slotView), modulation (modulationView), knobContext (context),
      band (juce::jlimit (0, 2, bandIndex)), name (std::move (bandName)),
      lfoA (parameterAccess, modulationView, context, theme, band), lfoB (parameterAccess, modulationView, context, theme, band + 3)
{
    auto& tree = parameters.apvts();
    const std::pair<QuibKnob*, const char*> knobs[] = { { &levelKnob, "bandLevel" }, { &threshKnob, "bandCompThresh" }, { &makeupKnob, "bandCompMakeup" } };
    // Paired with the knobs by index, so both lists must keep the same order.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>* attachments[] = { &levelAttachment, &threshAttachment, &makeupAttachment };
    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        *attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id (knobs[i].second), knobs[i].first->slider);
        knobs[i].first->paramId = id (knobs[i].second);
    }

    addAndMakeVisible (lfoA);
    addChildComponent (lfoB);
    const int page = modulation.lfoPage (band);
    // Only lfoB was added hidden, so the branch below runs just for page 1 and starts its switch
    // at 1 - 1 = 0.
    auto& shown = page == 1 ? lfoB : lfoA;
    if (! shown.isVisible())
    {
        // It slides in from the other page.
        shown.pageSwitch.pos = (float) (1 - page);
        shown.pageSwitch.repaint();
    }
    lfoA.setVisible (page != 1);
    lfoB.setVisible (page == 1);

    threshKnob.format = [] (double v) { return threshText (v); };
    makeupKnob.format = [] (double v) { return makeupText (v); };

    for (auto* button : { &compButton, &scButton, &muteButton, &soloButton })
        button->setLookAndFeel (&getMultibandLAF());
    // These two flip before onClick runs, so their handlers read the new state. Mute does not flip
    // itself.
    compButton.setClickingTogglesState (true);
    compButton.onClick = [this] { onComp(); };
    scButton.setClickingTogglesState (true);
    scButton.onClick = [this] { onSidechain(); };
    muteButton.onClick = [this] { onMute(); };
    // Building the attachment sets the button from the parameter, so soloShown is read after it;
    // otherwise the first real click would pass for an echo. The handler is set last, which keeps
    // this first update out of onSolo.
    soloAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, id ("bandSolo"), soloButton);
    soloShown = soloButton.getToggleState();
    soloButton.onClick = [this] { onSolo(); };

    levelKnob.setTip (bandstrip::tip::level);
    threshKnob.setTip (bandstrip::tip::thresh);
    makeupKnob.setTip (bandstrip::tip::makeup);
    muteButton.setTooltip (bandstrip::tip::mute);
    soloButton.setTooltip (bandstrip::tip::solo);
    compButton.setTooltip (bandstrip::tip::compressor);
    scButton.setTooltip (bandstrip::tip::sidechain);
    syncButtons();

    for (auto* child : std::initializer_list<juce::Component*> { &threshKnob, &makeupKnob, &compButton, &scButton, &levelKnob, &muteButton, &soloButton })
        addAndMakeVisible (child);
    for (auto* child : getChildren())
        child->setWantsKeyboardFocus (false);

    for (int k = 0; k < shownSlots; ++k)
    {
        slots[(size_t) k] = makeSlotRow (k);
        addAndMakeVisible (*slots[(size_t) k]);
        refreshSlotRow (k);
    }
}

BandChannel::~BandChannel()
{
    // The look is shared and not owned, so the buttons let go of it before they are destroyed.
    for (auto* button : { &compButton, &scButton, &muteButton, &soloButton })
        button->setLookAndFeel (nullptr);
}

juce::String BandChannel::threshText (double value) { return bandstrip::threshText (value); }
juce::String BandChannel::makeupText (double value) { return bandstrip::makeupText (value); }

//==============================================================================
std::unique_ptr<juce::Component> BandChannel::makeSlotRow (int slot)
{
    return std::make_unique<FxSlot> (parameters, slotEditing, knobContext, band, slot);
}

void BandChannel::refreshSlotRow (int slot)
{
    // A slot that was never built is null, and the cast then gives null and skips it.
    if (auto* row = dynamic_cast<FxSlot*> (slots[(size_t) slot].get()))
        row->refresh();
}

void BandChannel::refreshAllSlots()
{
    for (int k = 0; k < shownSlots; ++k)
        if (slots[(size_t) k] != nullptr)
            refreshSlotRow (k);
    syncButtons();
}

void BandChannel::syncButtons()
{
    // Without dontSendNotification each sync would run the click handlers and write the values
    // back to the host. Solo is left out because its attachment updates it.
    muteButton.setToggleState (isOn ("bandMute"), juce::dontSendNotification);
    compButton.setToggleState (isOn ("bandCompOn"), juce::dontSendNotification);
    scButton.setToggleState (isOn ("bandCompSC"), juce::dontSendNotification);
}

void BandChannel::write (const juce::String& paramId, float plainValue)
{
    parameters.gestures().writePlain (paramId, plainValue);
}

//==============================================================================
void BandChannel::onComp()
{
    write (id ("bandCompOn"), compButton.getToggleState() ? 1.0f : 0.0f);
}

void BandChannel::onSidechain()
{
    write (id ("bandCompSC"), scButton.getToggleState() ? 1.0f : 0.0f);
}

void BandChannel::onMute()
{
    // From the parameter, not the button: the host may have changed it since the last sync.
    const bool wasMuted = isOn ("bandMute");
    write (id ("bandMute"), wasMuted ? 0.0f : 1.0f);
    muteButton.setToggleState (! wasMuted, juce::dontSendNotification);
}

void BandChannel::onSolo()
{
    // A click leaves the toggle state alone, as the solo button does not flip itself, so a changed
    // state means a parameter update: note it and write nothing.
    if (soloButton.getToggleState() != soloShown)
    {
        soloShown = soloButton.getToggleState();
        return;
    }
    if (soloBusy)
        return;
    // Keeps a click message that arrives during the writes from starting a second round; the flag
    // clears itself on return.
    const juce::ScopedValueSetter<bool> busy (soloBusy, true);

    const bool addKey = juce::ModifierKeys::currentModifiers.isCommandDown();
    bandstrip::SoloSet before;
    // Read from the parameters, since this strip has no access to the other bands' buttons.
    for (int b = 0; b < 3; ++b)
        before[(size_t) b] = parameters.rawValue ("bandSolo" + juce::String (b)) > 0.5f;
    // If solo moves from band 0 to band 2, the loops write bandSolo2 = 1 first and bandSolo0 = 0
    // second; unchanged bands get no write.
    const auto after = bandstrip::soloAfterClick (before, band, addKey);

    // Bands that join the solo first, then those that leave it, so that no moment in between
    // lets every band sound.
    for (const bool joining : { true, false })
        for (int b = 0; b < 3; ++b)
            if (after[(size_t) b] != before[(size_t) b] && after[(size_t) b] == joining)
                write ("bandSolo" + juce::String (b), joining ? 1.0f : 0.0f);

    soloShown = soloButton.getToggleState();
}

//==============================================================================
void BandChannel::paint (juce::Graphics& g)
{
    g.setColour (Pal::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (Pal::caption);
    g.setFont (mbInterFont (10.89f));
    g.drawText (name, juce::Rectangle<float> (8.0f, 8.0f, 80.0f, 16.0f), juce::Justification::centredLeft, true);
}

void BandChannel::paintOverChildren (juce::Graphics& g)
{
    // The LFO previews and knob arcs repaint many times a second far inside the outline.
    if (getLocalBounds().reduced (3).contains (g.getClipBounds()))
        return;
    // Drawn after the children because the LFO box and slot rows span the full width and would
    // cover the sides.
    vantle::ui::riso::strokeRough (g, frame, 1.0f, Pal::pal.keyInk);
}

void BandChannel::resized()
{
    const int w = getWidth();
    // The path is rebuilt only here, so painting can reuse it.
    frame.clear();
    frame.addRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) w - 1.0f, 0.0f), juce::jmax ((float) getHeight() - 1.0f, 0.0f), 3.0f);

    // Buttons hang from the right edge and knobs from the left; the makeup knob ends at 160 and
    // the compressor button starts at w - 76, so they overlap below a width of 236.
    muteButton.setBounds (w - 100, 9, 44, 14);
    soloButton.setBounds (w - 52, 9, 44, 14);
    levelKnob.setBounds (8, 28, 48, 57);
    threshKnob.setBounds (64, 28, 48, 57);
    makeupKnob.setBounds (112, 28, 48, 57);
    compButton.setBounds (w - 76, 41, 68, 14);
    scButton.setBounds (w - 76, 59, 68, 14);
    // Both modules share one place, as only one is visible at a time.
    lfoA.setBounds (0, 93, w, 92);
    lfoB.setBounds (0, 93, w, 92);
    // Rows follow the LFO box, which ends at 93 + 92 = 185; row 3 starts at 461 and ends at 553,
    // the height the strip needs.
    for (int k = 0; k < shownSlots; ++k)
        if (slots[(size_t) k] != nullptr)
            slots[(size_t) k]->setBounds (0, 185 + 92 * k, w, 92);
}
