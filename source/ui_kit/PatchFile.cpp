/*
 * Replaces a patch file by way of a temporary one, and screens XML text for deep nesting before it
 * is parsed. writePatchFile picks a stream, which must open, take the bytes and flush in that
 * order, then swaps the finished file in. isShallowXml is a separate scan that needs only the
 * text.
 */
#include "ui_kit/PatchFile.h"

namespace vantle::ui
{
namespace
{
class FilePatchStream final : public PatchStream
{
public:
    explicit FilePatchStream (const juce::File& file) : stream (file, 8192) {}

    bool opened() override { return stream.openedOk(); }

    bool write (const void* data, size_t size) override
    {
        // A write may only fill the buffer, so a full disk can show up as late as flush.
        return stream.write (data, size) && stream.getStatus().wasOk();
    }

    bool flush() override
    {
        stream.flush();
        return stream.getStatus().wasOk();
    }

private:
    juce::FileOutputStream stream;
};
} // namespace

std::unique_ptr<PatchStream> openPatchFileStream (const juce::File& temporary)
{
    return std::make_unique<FilePatchStream> (temporary);
}

bool isShallowXml (const juce::String& text)
{
    // A state document is three levels deep.
    constexpr int maxNesting = 16;
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        const auto kind = *p;
        // For an element a holding an empty element b, depth runs 1, 2, 1, 0; a seventeenth open
        // level ends the scan with false.
        if (kind == '/')
            --depth;
        else if (kind != '?' && kind != '!' && ++depth > maxNesting)
            return false;

        // To the end of the tag, past quoted values; "/>" closes what it opened.
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                if (previous == '/' && kind != '/' && kind != '?' && kind != '!')
                    --depth;
                break;
            }
            // Quoted characters count too, so after a value ending in a slash this holds the
            // closing quote, not the slash.
            previous = c;
        }
    }
    return true;
}

bool writePatchFile (const juce::File& target, const void* data, size_t size, const PatchStreamOpener& open)
{
    // The parent folder must exist already; it is not created here.
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        auto stream = open != nullptr ? open (temporary.getFile()) : openPatchFileStream (temporary.getFile());
        written = stream != nullptr && stream->opened() && stream->write (data, size) && stream->flush();
    }   // closed before the rename

    const bool replaced = written && temporary.overwriteTargetFileWithTemporary();
    temporary.deleteTemporaryFile();
    return replaced;
}
} // namespace vantle::ui
