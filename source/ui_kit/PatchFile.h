#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

namespace vantle::ui
{
// Where the bytes of a patch go before the finished file takes the old one's place.
class PatchStream
{
public:
    virtual ~PatchStream() = default;
    // False when the temporary file could not be opened.
    virtual bool opened() = 0;
    // False when not every byte was taken.
    virtual bool write (const void* data, size_t size) = 0;
    // False when the bytes did not all reach the disk.
    virtual bool flush() = 0;
};

using PatchStreamOpener = std::function<std::unique_ptr<PatchStream> (const juce::File& temporary)>;

// The stream on a real file, with an 8 KiB buffer.
std::unique_ptr<PatchStream> openPatchFileStream (const juce::File& temporary);

// Writes the bytes beside the target and lets the result replace it only when every step
// succeeded, so a full disk or a failed write never leaves half a patch. The temporary file
// is removed in every case; on failure the target is as it was.
bool writePatchFile (const juce::File& target, const void* data, size_t size, const PatchStreamOpener& open);

// Whether the elements of an XML text nest no deeper than a patch ever does; JUCE's parser
// recurses once per level, so deeper text could exhaust the stack.
bool isShallowXml (const juce::String& text);

// Patch files and state documents are refused above this size before they are read.
constexpr juce::int64 maxPatchFileBytes = 4 * 1024 * 1024;
} // namespace vantle::ui
