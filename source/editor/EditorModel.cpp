/*
 * Binds the model to the processor's own slices, so the processor must outlive every copy.
 */
#include "editor/EditorModel.h"

#include "PluginProcessor.h"

EditorModel::EditorModel (MultibandFXProcessor& processor) noexcept
    : parameters (processor.parameters()),
      slotEditing (processor.slotEditing()),
      modulation (processor.modulation()),
      scope (processor.scopeFeed()),
      state (processor.stateAccess())
{
}
