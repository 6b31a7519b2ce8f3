#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/KitLookAndFeel.h"
#include "ui_kit/PresetStore.h"
#include "ui_kit/SaveWindow.h"
#include "ui_kit/SmallButton.h"
#include "ui_kit/Theme.h"

namespace vantle::ui
{
// The patch strip: the current patch's name (a click opens the patch menu), "save", and,
// when the owner turns it on, "reset". Follows every change of the current name by polling.
class PresetBar : public juce::Component, public juce::Timer
{
public:
    // Menu IDs: factory patches from 1, user patches from 1000 up to the last below the folder
    // items, which start at 9000.
    static constexpr int firstUserId = 1000;
    static constexpr int lastUserId = 8999;
    static constexpr int firstExtraFolderId = 9000;
    static constexpr int patchesFolderId = 9999;
    // Polls a notice stays in place of the name: four seconds.
    static constexpr int noticePolls = 16;
    // What the name button says when a chosen patch file is refused.
    static constexpr const char* loadRefusedNotice = "the patch could not be loaded";

    PresetBar (Theme& theme, PresetStore& store);
    ~PresetBar() override;

    void showResetButton (const juce::String& tooltip);
    void resized() override;

    void showMenu();
    void askName();
    // The patch menu as it would show now; `paths` receives the user patches in ID order.
    juce::PopupMenu buildMenu (juce::StringArray& paths);
    void menuResult (int id, const juce::StringArray& paths);
    void addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                    juce::StringArray& paths, int depth);
    // Whether saving under a name would replace a file this store has not itself loaded or saved.
    bool wouldReplaceOther (const juce::String& name) const;
    // Says something in place of the name for a while, where the user just looked.
    void showNotice (const juce::String& text);

    std::function<void()> onReset;
    Theme& theme;
    PresetStore& store;
    KitLookAndFeel laf;
    SmallButton nameButton, saveButton, resetButton;
    bool showReset = false;
    std::unique_ptr<SaveWindow> saveWindow;
    juce::String notice;   // shown instead of the name while not empty

    // Every 250 ms: the name shown follows "presetName" wherever it was changed.
    void timerCallback() override;
    void reset();

private:
    static juce::String shownName (const juce::String& current);
    // The notice, or else the current name after its last "/".
    void showName();

    juce::String noticeFor;   // the current name when the notice came; another one ends it
    int noticePollsLeft = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
} // namespace vantle::ui
