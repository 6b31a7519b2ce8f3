#include "SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include "platform/XmlCheck.h"

namespace vantle::ui
{
namespace
{
// The document element, a VALUE, and a value stored as XML of its own.
constexpr int maxSettingsDepth = 32;

// JUCE's PropertiesFile tells its forms apart by these first four bytes.
constexpr std::string_view binaryMagic { "PROP", 4 };
constexpr std::string_view compressedMagic { "CPRP", 4 };

juce::String stringOf (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

// JUCE's single-line writer, which its reader uses for a value held as XML, writes an element
// that follows text as if on lines of its own, with a null line ending it then dereferences.
bool writesOnOneLine (const juce::XmlElement& e)
{
    bool afterText = false;
    for (auto* child : e.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || ! writesOnOneLine (*child))
            return false;
    }
    return true;
}

std::optional<SettingsValues> parseXmlForm (std::string_view text)
{
    // JUCE's file reader drops a byte-order mark; the family writes none.
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    if (text.find ('\0') != std::string_view::npos || ! isUtf8 (text) || ! isSafeXml (text, maxSettingsDepth))
        return std::nullopt;

    juce::XmlDocument parser (stringOf (text));
    const auto doc = parser.getDocumentElementIfTagMatches ("PROPERTIES");
    if (doc == nullptr)
        return std::nullopt;

    // As JUCE's own reader takes them: a value holding XML is kept as that XML's text.
    SettingsValues values;
    for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
    {
        auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        auto* child = e->getFirstChildElement();
        if (child != nullptr && ! writesOnOneLine (*child))
            return std::nullopt;
        values.insert_or_assign (std::move (name),
                                 child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : e->getStringAttribute ("val"));
    }
    return values;
}

// A count, then that many key and value strings, each UTF-8 ended by a zero byte, and nothing
// after them: exactly what JUCE's writer puts out.
std::optional<SettingsValues> parseBinaryForm (std::string_view body)
{
    if (body.size() < 4)
        return std::nullopt;
    const auto count = (int) juce::ByteOrder::littleEndianInt (body.data());
    if (count < 0)
        return std::nullopt;

    size_t pos = 4;
    const auto next = [&]() -> std::optional<juce::String>
    {
        const auto end = body.find ('\0', pos);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto bytes = body.substr (pos, end - pos);
        if (! isUtf8 (bytes))
            return std::nullopt;
        pos = end + 1;
        return stringOf (bytes);
    };

    SettingsValues values;
    for (int i = 0; i < count; ++i)
    {
        auto key = next();
        auto value = next();
        if (! key || ! value || key->isEmpty())
            return std::nullopt;
        values.insert_or_assign (std::move (*key), std::move (*value));
    }
    if (pos != body.size())
        return std::nullopt;
    return values;
}

// Inflated no further than the size cap, so that a small file cannot expand without end.
std::optional<std::string> inflate (std::string_view compressed)
{
    juce::MemoryInputStream source (compressed.data(), compressed.size(), false);
    juce::GZIPDecompressorInputStream gzip (source);

    std::string out;
    char chunk[16384];
    for (;;)
    {
        const int n = gzip.read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;
        if (out.size() + (size_t) n > maxSettingsBytes)
            return std::nullopt;
        out.append (chunk, (size_t) n);
    }
    return out;
}

enum class OnDisk
{
    missing,
    read,
    unreadable
};

// The file's bytes, read without blocking (a FIFO is refused, not waited on) and no further
// than the size cap.
OnDisk readBytes (const juce::File& file, std::string& bytes)
{
#if JUCE_WINDOWS
    if (! file.exists())
        return OnDisk::missing;
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxSettingsBytes)
        return OnDisk::unreadable;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return OnDisk::unreadable;
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, (ssize_t) maxSettingsBytes + 1);
    if (block.getSize() > maxSettingsBytes)
        return OnDisk::unreadable;
    bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
    return OnDisk::read;
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? OnDisk::missing : OnDisk::unreadable;

    auto result = OnDisk::unreadable;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxSettingsBytes)
    {
        // One byte more than its size, to see the end; a file growing meanwhile is followed
        // up to the cap.
        bytes.resize ((size_t) info.st_size + 1);
        size_t got = 0;
        for (;;)
        {
            if (got == bytes.size())
            {
                if (got > maxSettingsBytes)
                    break;
                bytes.resize (std::min (maxSettingsBytes + 1, 2 * got));
            }
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                result = n == 0 ? OnDisk::read : OnDisk::unreadable;
                break;
            }
            got += (size_t) n;
        }
        bytes.resize (result == OnDisk::read ? got : 0);
    }
    ::close (fd);
    return result;
#endif
}

OnDisk readSettingsFile (const juce::File& file, SettingsValues& into)
{
    into.clear();
    std::string bytes;
    const auto state = readBytes (file, bytes);
    if (state != OnDisk::read)
        return state;

    if (auto values = parseSettings (bytes))
    {
        into = std::move (*values);
        return OnDisk::read;
    }
    return OnDisk::unreadable;
}

// Moves an unreadable file (or whatever else stands at its path) out of the way under a name
// of its own, so that nothing the user had is lost when a new file takes its place.
bool setAside (const juce::File& file)
{
    auto target = file.getSiblingFile (file.getFileName() + ".unreadable");
    if (target.exists() || target.isSymbolicLink())
        target = target.getNonexistentSibling (true);
    return std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

juce::PropertiesFile::Options inMemoryOnly (juce::PropertiesFile::Options o)
{
    o.doNotSave = true;
    o.millisecondsBeforeSaving = -1;
    o.processLock = nullptr;
    return o;
}
} // namespace

std::optional<SettingsValues> parseSettings (std::string_view bytes)
{
    if (bytes.size() > maxSettingsBytes)
        return std::nullopt;

    const auto magic = bytes.substr (0, 4);
    if (magic == binaryMagic)
        return parseBinaryForm (bytes.substr (4));
    if (magic == compressedMagic)
    {
        if (auto inflated = inflate (bytes.substr (4)))
            return parseBinaryForm (*inflated);
        return std::nullopt;
    }
    return parseXmlForm (bytes);
}

std::unique_ptr<juce::XmlElement> settingsDocument (const SettingsValues& values)
{
    auto doc = std::make_unique<juce::XmlElement> ("PROPERTIES");

    // Prepended from the back: appending walks the whole child list each time.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
    {
        auto* e = new juce::XmlElement ("VALUE");
        e->setAttribute ("name", it->first);

        // JUCE stores a value that parses as XML as that XML; its parser sees only values it
        // reads safely, only XML its reader can write back out is stored so, and any other
        // value stays an attribute, which reads back the same.
        const std::string_view text (it->second.toRawUTF8(), it->second.getNumBytesAsUTF8());
        std::unique_ptr<juce::XmlElement> asXml;
        if (text.find ('<') != std::string_view::npos && isUtf8 (text) && isSafeXml (text, maxSettingsDepth))
            asXml = juce::parseXML (it->second);
        if (asXml != nullptr && ! writesOnOneLine (*asXml))
            asXml.reset();

        if (asXml != nullptr)
            e->addChildElement (asXml.release());
        else
            e->setAttribute ("val", it->second);
        doc->prependChildElement (e);
    }
    return doc;
}

SettingsFile::SettingsFile (const juce::File& f, const Options& o)
    : juce::PropertiesFile (juce::File(), inMemoryOnly (o)), file (f), fileOptions (o)
{
    // Keys compare exactly and no lock is shared between processes, as the family's options say.
    jassert (! o.ignoreCaseOfKeyNames && o.processLock == nullptr);
    reload();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
    // Whatever could not be merged must not be written whole by the base class.
    setNeedsToBeSaved (false);
}

SettingsFile::Changes SettingsFile::changesSinceSynced() const
{
    const auto& memory = const_cast<SettingsFile*> (this)->getAllProperties();
    const auto& keys = memory.getAllKeys();
    const auto& values = memory.getAllValues();

    Changes changes;
    std::set<juce::String> held;
    for (int i = 0; i < keys.size(); ++i)
    {
        held.insert (keys[i]);
        const auto it = synced.find (keys[i]);
        if (it == synced.end() || it->second != values[i])
            changes.set.emplace_back (keys[i], values[i]);
    }

    for (const auto& entry : synced)
        if (held.count (entry.first) == 0)
            changes.removed.push_back (entry.first);

    return changes;
}

bool SettingsFile::hasUnsavedChanges() const
{
    const juce::ScopedLock sl (getLock());
    return ! changesSinceSynced().empty();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (fileOptions.doNotSave)
        return false;

    const auto changes = changesSinceSynced();
    if (changes.empty())
    {
        setNeedsToBeSaved (false);
        return true;
    }

    // The file's current keys plus this instance's changes; a file that cannot be read is
    // kept aside rather than overwritten, and the new one holds only what this instance wrote.
    SettingsValues merged;
    if (readSettingsFile (file, merged) == OnDisk::unreadable && ! setAside (file))
        return false;

    for (const auto& [key, value] : changes.set)
        merged.insert_or_assign (key, value);
    for (const auto& key : changes.removed)
        merged.erase (key);

    if (! file.getParentDirectory().createDirectory() || ! settingsDocument (merged)->writeTo (file, {}))
        return false;

    readable = true;
    for (const auto& [key, value] : changes.set)
        synced.insert_or_assign (key, value);
    for (const auto& key : changes.removed)
        synced.erase (key);

    setNeedsToBeSaved (false);
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    if (! needsToBeSaved() && ! hasUnsavedChanges())
        return true;
    return save();
}

bool SettingsFile::reload()
{
    const juce::ScopedLock sl (getLock());

    SettingsValues disk;
    readable = readSettingsFile (file, disk) != OnDisk::unreadable;
    if (! readable)
        return false;

    getAllProperties().addMap (disk);
    for (const auto& entry : disk)
        synced.insert_or_assign (entry.first, entry.second);
    return true;
}
} // namespace vantle::ui
