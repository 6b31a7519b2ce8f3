/*
 * Works out a start folder and passes the request to an installed asker or, without one, to JUCE's
 * asynchronous file dialog. Both routes are given the same done callback to answer through.
 */
#include "IrFileChooser.h"

#include "editor/EditorModel.h"

namespace slots
{
namespace
{
FileAsker& asker()
{
    // Built on first use, so it does not depend on the initialisation order of other statics.
    static FileAsker a;
    return a;
}
} // namespace

juce::File chooserStartFolder (const juce::File& userFolder, const juce::File& home)
{
    // isDirectory is false both for a path that does not exist and for a plain file, so either
    // leads to home.
    return userFolder.isDirectory() ? userFolder : home;
}

void chooseImpulseResponseFile (std::function<void (const juce::File&)> done)
{
    const auto start = chooserStartFolder (SlotEditing::userIRFolder(),
                                           juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    if (asker())
    {
        asker() (start, std::move (done));
        return;
    }

    // Kept alive by its own callback until the dialog returns.
    auto chooser = std::make_shared<juce::FileChooser> ("Load Impulse Response", start, wavPatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, done = std::move (done)] (const juce::FileChooser& fc) {
                              juce::File picked;
                              // The first local file wins. A cancelled dialog has no results,
                              // which leaves picked empty.
                              for (const auto& url : fc.getURLResults())
                              {
                                  if (url.isLocalFile())
                                  {
                                      picked = url.getLocalFile();
                                      break;
                                  }
                              }
                              if (done)
                                  done (picked);
                          });
}

void setFileAskerForTesting (FileAsker a)
{
    asker() = std::move (a);
}
} // namespace slots
