#include "PluginProcessor.h"
#include "platform/XmlCheck.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace
{
// A document comes from the host or from any patch file, so it is checked before JUCE sees it:
// the parser recurses once per nesting level and reads whatever the bytes claim.
constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;
// Counts open elements. The documents written below open two levels, the root and then the tree or
// SLOTS, as the PARAM and SLOT elements inside close themselves.
constexpr int maxDocumentDepth = 8;
// The parameter tree carries a couple of properties; the cap keeps JUCE's linear lookups cheap.
constexpr int maxTreeProperties = 32;

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// The document's text, or nothing when it is refused before parsing.
std::optional<juce::String> documentText (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    size_t length = 0;

    if (sizeInBytes < 0)
    {
        // Up to the first zero byte, and never further than a document may be long.
        const void* zero = std::memchr (bytes, 0, maxDocumentBytes + 1);
        if (zero == nullptr)
            return {};
        length = (size_t) (static_cast<const char*> (zero) - bytes);
    }
    else
    {
        length = (size_t) sizeInBytes;
        if (length > maxDocumentBytes)
            return {};
        if (const void* zero = std::memchr (bytes, 0, length))
            length = (size_t) (static_cast<const char*> (zero) - bytes);
    }

    const std::string_view text (bytes, length);
    if (text.empty() || ! vantle::isUtf8 (text) || ! vantle::isSafeXml (text, maxDocumentDepth))
        return {};

    return juce::String::fromUTF8 (bytes, (int) length);
}

// Leading digits with an optional sign, 0 when there are none; saturates so that huge
// numbers stay out of every range instead of wrapping into one.
int leadingInt (std::string_view s) noexcept
{
    size_t i = 0;
    while (i < s.size() && isBlank (s[i]))
        ++i;

    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';

    // With v capped here, v * 10 + 9 is at most 10000000009 and fits in 64 bits, and the result
    // fits an int with either sign. " -12abc" gives -12.
    constexpr std::int64_t limit = 1000000000;
    std::int64_t v = 0;
    for (; i < s.size() && isDigit (s[i]); ++i)
        v = std::min (limit, v * 10 + (s[i] - '0'));

    return (int) (negative ? -v : v);
}

int leadingInt (const juce::String& s) noexcept
{
    return leadingInt (std::string_view (s.toRawUTF8(), s.getNumBytesAsUTF8()));
}

// A decimal number and nothing else; "nan", "inf" and "infinity" (any case, signed) are read
// as what they say, as JUCE reads them.
std::optional<double> numberIn (const juce::String& s)
{
    const auto trimmed = s.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    if (begin != end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end)
        return {};
    return value;
}

std::optional<double> finiteNumber (const juce::String& s)
{
    const auto v = numberIn (s);
    return v && std::isfinite (*v) ? v : std::nullopt;
}

// Looks at direct children only and returns the first match, or null when there is none. The
// element stays owned by its parent.
const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// In the parameter's own units; getDefaultValue gives the normalised 0 to 1 value.
double defaultOf (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getDefaultValue());
}

// The value a "PARAM" element gives its parameter: a missing or unreadable value, or NaN, is
// the default; an infinity is the end of the range it points to, as it is from a host.
double valueFromElement (const juce::RangedAudioParameter& param, const juce::XmlElement& e)
{
    if (! e.hasAttribute ("value"))
        return defaultOf (param);

    const auto v = numberIn (e.getStringAttribute ("value"));
    if (! v || std::isnan (*v))
        return defaultOf (param);

    const auto& range = param.getNormalisableRange();
    return juce::jlimit ((double) range.start, (double) range.end, *v);
}

// Older documents stored the output level as "masterLevel", a gain in tenths.
std::optional<double> volumeFromMasterLevel (const juce::XmlElement& e)
{
    // Applies when the element has no value at all, giving about -1.9 dB. An unreadable value
    // returns nothing instead, and the caller takes the default.
    float gain = 0.8f;
    if (e.hasAttribute ("value"))
    {
        const auto v = finiteNumber (e.getStringAttribute ("value"));
        if (! v)
            return {};
        gain = (float) *v * 0.1f;
    }

    // A value of 5 is a gain of 0.5, about -6 dB. Zero and negative gains have no logarithm and go
    // straight to the floor of -36, and gains above 1 end at 0 dB.
    const float db = gain > 0.0f ? std::max (-36.0f, 20.0f * std::log10 (gain)) : -36.0f;
    return (double) std::min (db, 0.0f);
}
} // namespace

void MultibandFXProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeStateDocument (destData, true);
}

juce::var MultibandFXProcessor::getStateProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (statePropertyGuard);
    return apvts.state.getProperty (name);
}

// A void value removes the property. The null argument keeps the change out of any undo history.
void MultibandFXProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (statePropertyGuard);
    if (value.isVoid())
        apvts.state.removeProperty (name, nullptr);
    else
        apvts.state.setProperty (name, value, nullptr);
}

void MultibandFXProcessor::writeStateDocument (juce::MemoryBlock& destData, bool withEditorProperties)
{
    juce::XmlElement root ("STATE");

    // The lock is held for the copy alone. Removing the editor properties and building the XML
    // then work on the copy, so the live tree keeps them.
    auto tree = [this] {
        const juce::ScopedLock sl (statePropertyGuard);
        return apvts.copyState();
    }();
    if (! withEditorProperties)
        for (const char* name : { "uiScale", "editorSize", "editorWidth" })
            tree.removeProperty (name, nullptr);
    if (tree.isValid())
        if (auto xml = tree.createXml())
            root.addChildElement (xml.release());

    auto* slotsElement = root.createNewChildElement ("SLOTS");
    for (int b = 0; b < params::numBands; ++b)
    {
        for (int s = 0; s < params::numSlots; ++s)
        {
            const int type = bands[(size_t) b].slots[s].getType();
            auto* slot = slotsElement->createNewChildElement ("SLOT");
            slot->setAttribute ("b", b);
            slot->setAttribute ("fx", s);
            slot->setAttribute ("type", type >= 0 && type < numFxTypes ? type : (int) fxNone);
        }
    }

    juce::String assign;
    // Written as "id:lfo" pairs separated by single blanks, the form restoreState takes apart
    // again.
    for (const auto& [id, lfo] : getAssignments())
    {
        if (assign.isNotEmpty())
            assign << ' ';
        assign << id << ':' << lfo;
    }

    // One bit per band: pages 1, 0 and 1 become 1 + 0 + 4 = 5.
    const int pages = (lfoPage[0].load (std::memory_order_acquire) & 1)
                    | (lfoPage[1].load (std::memory_order_acquire) & 1) << 1
                    | (lfoPage[2].load (std::memory_order_acquire) & 1) << 2;

    auto* lfosElement = root.createNewChildElement ("LFOS");
    lfosElement->setAttribute ("assign", assign);
    lfosElement->setAttribute ("pages", pages);

    // The true makes the stream append to what destData already holds instead of replacing it.
    juce::MemoryOutputStream out (destData, true);
    root.writeTo (out, {});
}

void MultibandFXProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The count rises only after a complete restore, so a refused document leaves it unchanged.
    if (restoreState (data, sizeInBytes))
        restoreCount.fetch_add (1, std::memory_order_acq_rel);
}

bool MultibandFXProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto text = documentText (data, sizeInBytes);
    if (! text)
        return false;

    juce::XmlDocument parser (*text);
    const auto root = parser.getDocumentElement();
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("STATE"))
        return false;

    // A host may restore on its own thread while the editor edits slots: the whole restore is
    // one edit, so that values, types, buffers and attachments all come from the one document
    // or from an edit made wholly before or after it.
    const juce::ScopedLock edit (slotEditLock);

    if (const auto* treeElement = childIgnoringCase (*root, "STATE"))
        restoreParameters (*treeElement);
    restoreSlotTypes (childIgnoringCase (*root, "SLOTS"));
    restoreAssignments (childIgnoringCase (*root, "LFOS"));
    bool responseLoaded[params::numBands][params::numSlots] {};
    moveFifthSlotEffects (responseLoaded);

    for (auto& band : bands)
        for (auto& fx : band.slots)
            fx.releaseUnusedBuffers();

    rebuildMods();
    cacheParamPointers();   // builds first, holds the lock for the install only

    // A host may restore on any thread; responses are loaded on the message thread.
    for (int b = 0; b < params::numBands; ++b)
        for (int s = 0; s < params::numSlots; ++s)
            if (! responseLoaded[b][s] && bands[(size_t) b].slots[s].getType() == fxConvolution)
                loadResponseFromParamsSoon (b, s, true);

    return true;
}

// Parameters: one clean entry per known ID, so that unknown and repeated entries and
// unreadable values never reach the tree or a later save.
void MultibandFXProcessor::restoreParameters (const juce::XmlElement& treeElement)
{
    std::map<juce::String, const juce::XmlElement*> lastEntry;
    const juce::XmlElement* masterLevel = nullptr;

    for (auto* child : treeElement.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto id = child->getStringAttribute ("id");
        if (id == "masterLevel")
            masterLevel = child;
        else if (apvts.getParameter (id) != nullptr)
            lastEntry[id] = child;
    }

    std::vector<std::pair<juce::String, juce::RangedAudioParameter*>> known;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            known.emplace_back (ranged->getParameterID(), ranged);
    std::sort (known.begin(), known.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::ValueTree tree (apvts.state.getType());
    for (int i = 0; i < juce::jmin (treeElement.getNumAttributes(), maxTreeProperties); ++i)
        tree.setProperty (treeElement.getAttributeName (i), treeElement.getAttributeValue (i), nullptr);

    for (const auto& [id, param] : known)
    {
        double value = 0.0;
        if (const auto it = lastEntry.find (id); it != lastEntry.end())
            value = valueFromElement (*param, *it->second);
        else if (id == "volume" && masterLevel != nullptr)
            value = volumeFromMasterLevel (*masterLevel).value_or (defaultOf (*param));
        else if (id.startsWith ("lfoUni"))
            value = defaultOf (*param);   // older documents have no unipolar switches
        else if (const auto* raw = apvts.getRawParameterValue (id); raw != nullptr && std::isfinite (raw->load()))
            value = raw->load();
        else
            value = defaultOf (*param);

        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        tree.appendChild (entry, nullptr);
    }

    const juce::ScopedLock sl (statePropertyGuard);
    apvts.replaceState (tree);
}

// Slot types: the last element naming a slot decides; unknown types empty the slot.
void MultibandFXProcessor::restoreSlotTypes (const juce::XmlElement* slotsElement)
{
    int namedType[params::numBands][params::numSlots];
    std::fill (&namedType[0][0], &namedType[0][0] + params::numBands * params::numSlots, -1);
    if (slotsElement != nullptr)
    {
        for (auto* child : slotsElement->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            const int b = leadingInt (child->getStringAttribute ("b"));
            const int fx = leadingInt (child->getStringAttribute ("fx"));
            const int type = leadingInt (child->getStringAttribute ("type"));
            if (b >= 0 && b < params::numBands && fx >= 0 && fx < params::numSlots)
                namedType[b][fx] = type >= 0 && type < numFxTypes ? type : (int) fxNone;
        }
    }

    // Effect buffers are built before the processor lock and freed after it (as in the slot edits).
    for (int b = 0; b < params::numBands; ++b)
        for (int s = 0; s < params::numSlots; ++s)
            if (namedType[b][s] >= 0)
                bands[(size_t) b].slots[s].prepareBuffersFor (namedType[b][s]);

    {
        std::vector<std::pair<FxSlotDSP*, int>> changes;
        for (int b = 0; b < params::numBands; ++b)
            for (int s = 0; s < params::numSlots; ++s)
                if (namedType[b][s] >= 0)
                    changes.emplace_back (&bands[(size_t) b].slots[s], namedType[b][s]);
        const auto tables = buildParamTables();
        retypeSlots (changes, *tables, nullptr);
    }

}

// Attachments and pages, read before the fifth-slot step so that the moved effect keeps the
// attachments the document gave it.
void MultibandFXProcessor::restoreAssignments (const juce::XmlElement* lfosElement)
{
    std::map<juce::String, int> newAssignments;
    int pages = 0;
    if (lfosElement != nullptr)
    {
        pages = leadingInt (lfosElement->getStringAttribute ("pages"));

        const auto assign = lfosElement->getStringAttribute ("assign");
        const std::string_view all (assign.toRawUTF8(), assign.getNumBytesAsUTF8());
        for (size_t start = 0; start <= all.size();)
        {
            const size_t space = std::min (all.find (' ', start), all.size());
            const auto token = all.substr (start, space - start);
            start = space + 1;

            const size_t colon = token.rfind (':');
            if (colon == std::string_view::npos || colon == 0 || colon > 64)
                continue;

            const int lfo = leadingInt (token.substr (colon + 1));
            if (lfo < 1 || lfo > 6)
                continue;

            const auto id = juce::String::fromUTF8 (token.data(), (int) colon);
            if (apvts.getParameter (id) != nullptr)
                newAssignments[id] = lfo;
        }
    }

    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        assignments = std::move (newAssignments);
    }
    for (int b = 0; b < params::numBands; ++b)
        lfoPage[b].store ((pages >> b) & 1, std::memory_order_release);

}

// Slot 4 is not shown: its effect moves to the first free slot, or is dropped. Marks the slots
// whose responses came with the move.
void MultibandFXProcessor::moveFifthSlotEffects (bool (&responseLoaded)[params::numBands][params::numSlots])
{
    for (int b = 0; b < params::numBands; ++b)
    {
        if (bands[(size_t) b].slots[4].getType() == fxNone)
            continue;

        int freeSlot = -1;
        for (int s = 0; s < 4 && freeSlot < 0; ++s)
            if (bands[(size_t) b].slots[s].getType() == fxNone)
                freeSlot = s;

        if (freeSlot >= 0)
        {
            swapFxSlots (b, 4, b, freeSlot);
            responseLoaded[b][4] = responseLoaded[b][freeSlot] = true;
        }
        else
        {
            clearSlotAssignments (b, 4);
            const auto tables = buildParamTables();
            retypeSlots ({ { &bands[(size_t) b].slots[4], (int) fxNone } }, *tables, nullptr);
        }
    }

}
