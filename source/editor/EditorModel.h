#pragma once

#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"

class MultibandFXProcessor;

// The processor's slices the editor hands out, one per concern; each component is given only
// the ones it uses, and none is given the processor. A cheap copy: it only points at them.
struct EditorModel
{
    explicit EditorModel (MultibandFXProcessor& processor) noexcept;

    ParameterAccess parameters;
    SlotEditing& slotEditing;
    ModulationView& modulation;
    ScopeFeed& scope;
    StateAccess& state;
};
