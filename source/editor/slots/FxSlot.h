#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "FxModule.h"
#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/knob/KnobContext.h"

// One of a band's four slot rows: "add effect" while the slot is empty, the effect's panel
// while it holds one, and the drop target that swaps two slots.
class FxSlot : public juce::Component,
               public juce::SettableTooltipClient,
               public juce::DragAndDropTarget
{
public:
    FxSlot (ParameterAccess parameters, SlotEditing& slotEditing, KnobContext& knobs, int band, int slot);
    ~FxSlot() override;

    // Rebuilds the row from the slot's type: a new panel every time, so it shows the current values.
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // "band,slot" of a visible row.
    static juce::var dragDescription (int band, int slot);
    // The row a description names: one digit, a comma and one digit, band 0..2, slot 0..3.
    static std::optional<std::pair<int, int>> parseDescription (const juce::var&);

    ParameterAccess parameters;
    SlotEditing& slotEditing;
    KnobContext& knobContext;
    const int band, slot;
    std::unique_ptr<FxModule> module;
    bool dragging = false;

    static constexpr int dragThreshold = 9;
    // Every row is rebuilt within this after a state restore, the host's included.
    static constexpr int restoreWatchMs = 33;

private:
    friend class RestoreWatch;
    void removeEffect (const FxModule* asking);

    std::uint32_t seenRestores = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxSlot)
};
