/*
 * Switches one slot row between an "add effect" prompt and a panel built for the type that the
 * slot model reports. Menu choices and drops write to the model first and then call refresh, so
 * the row follows the model. A timer shared by the rows does the same after a restore. Work that
 * could destroy a panel during its own click, or that follows a drop, is posted to the message
 * thread and guarded by weak pointers, because a row or panel may be gone by then.
 */
#include "FxSlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FxMenu.h"
#include "FxNames.h"
#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/Riso.h"

// A restore leaves panels bound to effects their slots may no longer hold: one timer for all
// rows rebuilds each row whose processor has been restored since the row was built.
class RestoreWatch : private juce::Timer
{
public:
    static void add (FxSlot& row)
    {
        // Created with the first row and deleted with the last, so the timer runs only while rows
        // exist.
        if (instance == nullptr)
            instance = new RestoreWatch();
        instance->rows.push_back (&row);
    }

    static void remove (FxSlot& row)
    {
        if (instance == nullptr)
            return;
        auto& r = instance->rows;
        r.erase (std::remove (r.begin(), r.end(), &row), r.end());
        if (r.empty())
        {
            // r refers to a member of the watcher, so nothing may use it after this delete.
            delete instance;
            instance = nullptr;
        }
    }

private:
    RestoreWatch() { startTimer (FxSlot::restoreWatchMs); }
    ~RestoreWatch() override { stopTimer(); }

    void timerCallback() override
    {
        // Collected before any refresh: one that added or removed rows would upset a loop over the
        // list. The weak pointers skip a row destroyed by an earlier refresh.
        std::vector<juce::Component::SafePointer<FxSlot>> stale;
        for (auto* row : rows)
            if (row->slotEditing.restoreCount() != row->seenRestores)
                stale.emplace_back (row);
        for (auto& row : stale)
            if (row != nullptr)
                row->refresh();
    }

    std::vector<FxSlot*> rows;
    // Shared by all rows without a lock, so rows must be created and destroyed on the message
    // thread.
    static inline RestoreWatch* instance = nullptr;
};

FxSlot::FxSlot (ParameterAccess parameterAccess, SlotEditing& slotView, KnobContext& context, int bandIndex, int slotIndex)
    : parameters (parameterAccess), slotEditing (slotView), knobContext (context), band (bandIndex), slot (slotIndex)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("add an effect to this band");
    // Counts from now, so the watcher reacts to later restores only. An effect the slot already
    // holds appears once refresh is called.
    seenRestores = slotEditing.restoreCount();
    RestoreWatch::add (*this);
}

FxSlot::~FxSlot()
{
    // The watcher keeps plain pointers, so the row has to leave the list before it dies.
    RestoreWatch::remove (*this);
}

void FxSlot::refresh()
{
    // Taken before the build: a restore that arrives during it still differs at the next tick.
    seenRestores = slotEditing.restoreCount();
    const int type = slotEditing.fxType (band, slot);

    if (slots::isEffectType (type))
    {
        auto next = std::make_unique<FxModule> (parameters, slotEditing, knobContext, band, slot, type);
        // The panel is held weakly as well, since a refresh may replace it before the posted
        // request runs.
        next->onRemove = [row = juce::Component::SafePointer<FxSlot> (this),
                          panel = juce::Component::SafePointer<FxModule> (next.get())] {
            // Posted: the panel must outlive its own button's click.
            juce::MessageManager::callAsync ([row, panel] {
                if (row != nullptr && panel != nullptr)
                    row->removeEffect (panel.getComponent());
            });
        };
        next->onRetyped = [row = juce::Component::SafePointer<FxSlot> (this)] {
            if (row != nullptr)
                row->refresh();
        };
        // The panel lives inside this row, so the row outlives the call.
        next->onDragOut = [this] {
            // The row, not its panel, is named as the source, which lets itemDropped find the row
            // to refresh.
            if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
                container->startDragging (dragDescription (band, slot), this, juce::ScaledImage(), false, nullptr, nullptr);
        };
        addAndMakeVisible (*next);
        // Needed here because resized places a panel only when the row's size changes.
        next->setBounds (getLocalBounds());
        // The previous panel goes only once the new one has its place.
        std::swap (module, next);
        // After the swap next owns the old panel, if there was one, and destroys it here.
        next.reset();
    }
    else
    {
        module.reset();
    }

    repaint();
}

void FxSlot::removeEffect (const FxModule* asking)
{
    // Only the panel the row shows may remove; a stale request finds another panel.
    if (module.get() != asking)
        return;
    slotEditing.setFxType (band, slot, 0);
    module.reset();
    repaint();
}

//==============================================================================
void FxSlot::mouseDown (const juce::MouseEvent&)
{
    if (module != nullptr)
        return;

    // The row is checked when the message runs and again when a type is chosen, as the editor may
    // close in between.
    juce::MessageManager::callAsync ([row = juce::Component::SafePointer<FxSlot> (this)] {
        if (row == nullptr)
            return;
        slots::showFxMenu (row.getComponent(), [row] (int type) {
            if (row == nullptr)
                return;
            row->slotEditing.setFxType (row->band, row->slot, type);
            row->refresh();
        });
    });
}

void FxSlot::mouseDrag (const juce::MouseEvent& e)
{
    // The flag allows one drag start per press; mouseUp clears it.
    if (module == nullptr || dragging)
        return;
    // Rounding comes first, so the drag starts at 8.5 px: 8.4 becomes 8 and is ignored, 8.5
    // becomes 9 and passes.
    if (std::round (e.position.getDistanceFrom (e.mouseDownPosition)) < (float) dragThreshold)
        return;

    dragging = true;
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging (dragDescription (band, slot), this, juce::ScaledImage(), false, nullptr, nullptr);
}

void FxSlot::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FxSlot::paint (juce::Graphics& g)
{
    if (module != nullptr)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    if (getWidth() > 0)
    {
        g.setColour (Pal::line);
        g.fillRect (0, 0, getWidth(), 1);
    }

    const juce::Rectangle<float> box (w * 0.5f - 30.0f, h * 0.5f - 7.0f, 60.0f, 14.0f);
    vantle::ui::riso::box (g, box, Pal::pal, false, 1.5f);
    g.setColour (Pal::btnText);
    g.setFont (mbInterFont (8.47f));
    g.drawText ("add effect", box, juce::Justification::centred, false);
}

void FxSlot::resized()
{
    if (module != nullptr)
        module->setBounds (getLocalBounds());
}

//==============================================================================
juce::var FxSlot::dragDescription (int b, int s)
{
    return juce::String (b) + "," + juce::String (s);
}

std::optional<std::pair<int, int>> FxSlot::parseDescription (const juce::var& description)
{
    const auto text = description.toString();
    // "1,2" passes as band 1, slot 2; "12" and "1,10" fail on their length.
    if (text.length() != 3 || text[1] != ',')
        return std::nullopt;

    const auto digit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9' ? (int) (c - '0') : -1; };
    const int b = digit (text[0]), s = digit (text[2]);
    // A character that is not a digit arrives as -1 and fails here too, like "3,0" or "0,4".
    if (b < 0 || b > 2 || s < 0 || s > 3)
        return std::nullopt;
    return std::make_pair (b, s);
}

bool FxSlot::isInterestedInDragSource (const SourceDetails&)
{
    // Accepts all drags; itemDropped discards those whose description does not parse.
    return true;
}

void FxSlot::itemDragEnter (const SourceDetails&)
{
    repaint();
}

void FxSlot::itemDragExit (const SourceDetails&)
{
    repaint();
}

void FxSlot::itemDropped (const SourceDetails& details)
{
    const auto source = parseDescription (details.description);
    if (! source)
        return;

    const auto [fromBand, fromSlot] = *source;
    if (fromBand == band && fromSlot == slot)
        return;

    slotEditing.swapFxSlots (fromBand, fromSlot, band, slot);

    // Null when the source is not a slot row; then only the target is rebuilt.
    juce::Component::SafePointer<FxSlot> from (dynamic_cast<FxSlot*> (details.sourceComponent.get()));
    juce::Component::SafePointer<FxSlot> to (this);
    // Posted so that no panel is destroyed while the drop is still being delivered.
    juce::MessageManager::callAsync ([from, to] {
        if (from != nullptr)
            from->refresh();
        if (to != nullptr)
            to->refresh();
    });
}
