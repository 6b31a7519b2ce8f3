#include "ui_kit/PatchFile.h"

#include "platform/XmlCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads at most limit + 1 bytes of a regular file; nothing for anything else.
std::optional<juce::MemoryBlock> readRegularFile (const char* path, size_t limit)
{
    // The kind first, so that a FIFO or a device is never opened; stat follows links, so a
    // link counts as what it leads to.
    struct stat info {};
    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0 || (size_t) info.st_size > limit)
        return {};

    // Should the path have become a FIFO since, the open still returns at once; what was
    // opened is checked again.
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const juce::ScopeGuard closeFile { [fd] { ::close (fd); } };

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0 || (size_t) info.st_size > limit)
        return {};

    // A file may hold more than its reported size (it grew, or the file system guesses);
    // one byte over the limit is enough to refuse it.
    juce::MemoryBlock data ((size_t) info.st_size + 1);
    size_t used = 0;
    for (;;)
    {
        if (used == data.getSize())
        {
            if (used > limit)
                return {};
            data.setSize (std::min (used * 2, limit + 1));
        }

        const auto n = ::read (fd, static_cast<char*> (data.getData()) + used, data.getSize() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        used += (size_t) n;
    }

    data.setSize (used);
    return data;
}
} // namespace

std::unique_ptr<PatchStream> openPatchFileStream (const juce::File& temporary)
{
    return std::make_unique<FilePatchStream> (temporary);
}

bool isPatchText (std::string_view bytes)
{
    return ! bytes.empty() && bytes.size() <= (size_t) maxPatchFileBytes
        && bytes.find ('\0') == std::string_view::npos && isUtf8 (bytes) && isSafeXml (bytes, maxPatchDepth);
}

std::optional<juce::MemoryBlock> readPatchFile (const juce::File& file)
{
    if (file == juce::File())
        return {};

    auto data = readRegularFile (file.getFullPathName().toRawUTF8(), (size_t) maxPatchFileBytes);
    if (! data || ! isPatchText ({ static_cast<const char*> (data->getData()), data->getSize() }))
        return {};
    return data;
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
