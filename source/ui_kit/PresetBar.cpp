/*
 * Connects a PresetStore to the patch menu, the save prompt and the reset, and keeps the shown
 * name in step with it. A click builds the menu together with a list of user patch names; the item
 * ID that comes back is turned into a factory index, a position in that list or a folder to show.
 * Loads picked from the menu run inside the store's morph(), so they glide. After construction the
 * name button is written in showName(), where a notice takes precedence over the store's current
 * name; the timer calls it, and so do the actions here.
 */
#include "ui_kit/PresetBar.h"

#include "ui_kit/Platform.h"

namespace vantle::ui
{
namespace
{
// Compares whole paths, which orders by name here because the files of one call are siblings in
// one folder.
void sortIgnoringCase (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
}

// Looks at one level only. A submenu counts as an item, so a folder whose patches all lie deeper
// still counts as filled.
bool holdsItems (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}

void reveal (const juce::File& folder)
{
    // revealFolder() does nothing for a folder that does not exist, and the patches folder may be
    // missing until the first save.
    folder.createDirectory();
    revealFolder (folder);
}
} // namespace

PresetBar::PresetBar (Theme& t, PresetStore& s)
    : theme (t), store (s), laf (t), nameButton (t, shownName (s.current())), saveButton (t, "save"),
      resetButton (t, "reset")
{
    struct Setup
    {
        SmallButton& button;
        juce::Justification justification;
        const char* tooltip;
        std::function<void()> click;
    };
    const Setup setups[] = {
        { nameButton, juce::Justification::centredLeft, "choose a patch", [this] { showMenu(); } },
        { saveButton, juce::Justification::centred, "save these settings as a patch", [this] { askName(); } },
        { resetButton, juce::Justification::centred, "every setting back to its default", [this] { reset(); } },
    };
    for (const auto& setup : setups)
    {
        setup.button.fontHeight = 8.47f;
        setup.button.justification = setup.justification;
        setup.button.setTooltip (setup.tooltip);
        setup.button.onClick = setup.click;
        // Added hidden: name and save are shown below, while reset waits for showResetButton().
        addChildComponent (setup.button);
    }
    nameButton.setVisible (true);
    saveButton.setVisible (true);

    setSize (160, 16);
    startTimer (250);
}

PresetBar::~PresetBar()
{
    stopTimer();
    // An open menu draws with `laf`, a member of this bar, so it has to go first.
    juce::PopupMenu::dismissAllActiveMenus();
    saveWindow.reset();
}

// "Bass/Deep/Sub" shows as "Sub"; a name without a slash comes back whole.
juce::String PresetBar::shownName (const juce::String& current)
{
    return current.fromLastOccurrenceOf ("/", false, false);
}

void PresetBar::showResetButton (const juce::String& tooltip)
{
    showReset = true;
    if (tooltip.isNotEmpty())
        resetButton.setTooltip (tooltip);
    resetButton.setVisible (true);
    resized();
}

void PresetBar::resized()
{
    // At 160 px with reset shown, reset takes 126 to 160, w falls to 120, save takes 86 to 120 and
    // the name 0 to 80. Without reset, save sits at 126 and the name gets 120.
    int w = getWidth();
    const int h = getHeight();
    if (showReset)
    {
        resetButton.setBounds (w - 34, 0, 34, h);
        w -= 40;
    }
    saveButton.setBounds (w - 34, 0, juce::jmin (w, 34), h);
    nameButton.setBounds (0, 0, w - 40, h);
}

void PresetBar::timerCallback()
{
    // The counter runs only while a notice stands; a changed current name ends the notice before
    // its time is up.
    if (notice.isNotEmpty() && (--noticePollsLeft <= 0 || store.current() != noticeFor))
        notice.clear();
    showName();
}

void PresetBar::showName()
{
    const auto shown = notice.isNotEmpty() ? notice : shownName (store.current());
    if (shown != nameButton.text)
    {
        nameButton.text = shown;
        nameButton.repaint();
    }
}

void PresetBar::showNotice (const juce::String& text)
{
    notice = text;
    noticeFor = store.current();
    noticePollsLeft = noticePolls;
    showName();
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void PresetBar::reset()
{
    notice.clear();
    // An owner's onReset replaces the store's reset altogether, glide included.
    if (onReset != nullptr)
        onReset();
    else
        store.morph ([this] { store.loadInit(); });
    showName();
}

juce::PopupMenu PresetBar::buildMenu (juce::StringArray& paths)
{
    laf.refresh();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&laf);

    const auto current = store.current();
    const auto factory = store.factoryNames();
    menu.addSectionHeader ("factory");
    for (int i = 0; i < factory.size(); ++i)
        menu.addItem (i + 1, factory[i], true, factory[i] == current);

    // Collected in a menu of its own first, so the heading appears only when something stands
    // below it. The copied items keep their IDs.
    juce::PopupMenu user;
    addFolder (user, store.folder(), {}, paths, 0);
    if (holdsItems (user))
    {
        menu.addSectionHeader ("yours");
        for (juce::PopupMenu::MenuItemIterator it (user); it.next();)
            menu.addItem (it.getItem());
    }

    menu.addSeparator();
    menu.addItem (patchesFolderId, "show patches folder");
    for (int i = 0; i < (int) store.extraFolders.size(); ++i)
        menu.addItem (firstExtraFolderId + i, "show " + store.extraFolders[(size_t) i].label + " folder");
    return menu;
}

// Each patch gets the ID firstUserId plus its index in `paths`, so list and menu must grow
// together: 1000, then 1001. The whole recursion shares `paths`, and subfolders come before files,
// so their patches take the lower IDs. Depth 0 is the patches folder itself; at depth 6 a name has
// six folder parts and a file part, the most cleanName() lets through.
void PresetBar::addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                           juce::StringArray& paths, int depth)
{
    if (depth > PresetStore::maxFolderDepth || ! folder.isDirectory())
        return;

    auto folders = folder.findChildFiles (juce::File::findDirectories, false);
    juce::Array<juce::File> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        if (f.hasFileExtension ("patch"))   // any case, as on macOS
            files.add (f);
    sortIgnoringCase (folders);
    sortIgnoringCase (files);

    const auto current = store.current();
    for (const auto& sub : folders)
    {
        if (sub.getFileName().startsWithChar ('.'))
            continue;
        juce::PopupMenu subMenu;
        addFolder (subMenu, sub, prefix + sub.getFileName() + "/", paths, depth + 1);
        if (holdsItems (subMenu))
            menu.addSubMenu (sub.getFileName(), subMenu);
    }

    for (const auto& f : files)
    {
        const auto base = f.getFileNameWithoutExtension();
        // Hidden: the temporary file of an interrupted save, or the user's own wish.
        if (base.isEmpty() || base.startsWithChar ('.'))
            continue;
        // IDs above the user range would act as folder items.
        if (paths.size() > lastUserId - firstUserId)
            return;

        const auto name = prefix + base;
        // At most 8000 names get this far, so the highest ID is 1000 + 8000 - 1 = 8999.
        paths.add (name);
        menu.addItem (paths.size() + firstUserId - 1, base, true, name == current);
    }
}

void PresetBar::showMenu()
{
    notice.clear();
    showName();
    // Shared with the callback, because this method returns before the user picks. The IDs are
    // positions in this very list.
    auto paths = std::make_shared<juce::StringArray>();
    auto menu = buildMenu (*paths);
    // The bar may be deleted while the menu is open; the callback then does nothing.
    juce::WeakReference<PresetBar> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton), [self, paths] (int id) {
        if (auto* bar = self.get())
            bar->menuResult (id, *paths);
    });
}

void PresetBar::menuResult (int id, const juce::StringArray& paths)
{
    // 0 means the menu was closed without a choice.
    if (id <= 0)
        return;

    // Tested first, since 9999 would otherwise be read as extra folder number 999.
    if (id == patchesFolderId)
    {
        reveal (store.folder());
    }
    else if (id < firstUserId)
    {
        // ID 1 becomes index 0, the first entry of factoryNames().
        store.morph ([this, id] { store.loadFactory (id - 1); });
    }
    else if (id <= lastUserId)
    {
        const auto name = paths[id - firstUserId];
        // Capturing this local by reference works because morph() runs the load before it returns.
        bool loaded = false;
        store.morph ([this, name, &loaded] { loaded = store.load (name); });
        // A refused file changes nothing, so without this the pick would seem ignored.
        if (! loaded)
        {
            showNotice (loadRefusedNotice);
            return;
        }
        notice.clear();
        showName();
    }
    else if (id - firstExtraFolderId < (int) store.extraFolders.size())
    {
        reveal (store.extraFolders[(size_t) (id - firstExtraFolderId)].dir);
    }
}

bool PresetBar::wouldReplaceOther (const juce::String& name) const
{
    // "presetName" also arrives with host projects and equals the factory names, so only a
    // file this store itself loaded or saved counts as the current one.
    return store.fileFor (name).existsAsFile() && ! (name == store.current() && store.ownsFile (name));
}

void PresetBar::askName()
{
    auto* p = getParentComponent();
    if (p == nullptr)
        return;
    notice.clear();
    showName();

    // Made on first use and then kept, tied to the parent of that first call.
    if (saveWindow == nullptr)
    {
        saveWindow = std::make_unique<SaveWindow> (theme, *p, "save patch", "patch");
        saveWindow->clean = [] (const juce::String& typed) { return PresetStore::cleanName (typed); };
        saveWindow->exists = [this] (const juce::String& name) { return wouldReplaceOther (name); };
        saveWindow->onSave = [this] (const juce::String& name) { return store.save (name); };
    }

    // A factory name is not proposed: with "init" current the field opens empty, with "Bass/Sub"
    // it opens with that whole path.
    const auto current = store.current();
    saveWindow->open (store.factoryNames().contains (current, false) ? juce::String() : current);
}
} // namespace vantle::ui
