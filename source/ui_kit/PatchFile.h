#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// Patch files and state documents are refused above this size before they are read.
constexpr juce::int64 maxPatchFileBytes = 4 * 1024 * 1024;

// A state document is three levels deep and the kit's own format two; JUCE's parser recurses
// once per level, so anything much deeper is refused before it can exhaust the stack.
constexpr int maxPatchDepth = 16;

// Whether a patch's bytes may be handed to JUCE: not empty nor over the limit, no zero byte
// (JUCE's strings would end there), UTF-8 throughout, one document the parser reads safely.
bool isPatchText (std::string_view bytes);

// A patch file's bytes, or nothing when the file is not a regular one (a FIFO would block the
// open, a device or a link to /dev/zero never ends), is empty or over maxPatchFileBytes, or
// holds what isPatchText refuses. Nothing is read before the kind and the size are known, and
// never more than the limit, whatever the size the file system reported.
std::optional<juce::MemoryBlock> readPatchFile (const juce::File& file);
} // namespace vantle::ui
