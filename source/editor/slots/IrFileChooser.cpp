/*
 * Hands the request for an impulse response file to the test asker if one is set, and otherwise to
 * an asynchronous JUCE file chooser.
 */
#include "IrFileChooser.h"

namespace slots
{
namespace
{
FileAsker& asker()
{
    // Empty until a test sets it, which is what selects the real dialog.
    static FileAsker a;
    return a;
}
} // namespace

void chooseImpulseResponseFile (std::function<void (const juce::File&)> done)
{
    if (asker())
    {
        asker() (std::move (done));
        return;
    }

    // Kept alive by its own callback until the dialog returns.
    auto chooser = std::make_shared<juce::FileChooser> ("Load Impulse Response", juce::File(), wavPatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, done = std::move (done)] (const juce::FileChooser& fc) {
                              // The first local file wins and other URLs are skipped. A cancelled
                              // dialog has no results, so picked stays empty and done is still
                              // called.
                              juce::File picked;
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
