#pragma once

#include <string_view>

namespace vantle
{
// Whether the bytes are UTF-8 as JUCE's String expects it: no stray or overlong sequences,
// no surrogates, nothing past U+10FFFF. A juce::String made of anything else is read past its end.
bool isUtf8 (std::string_view text) noexcept;

// Whether JUCE's XmlDocument can be handed this text safely. Its parser recurses once per
// nesting level, expands a DTD's entities recursively, searches ahead across markup for the ';'
// of an entity it does not know, and never returns from a processing instruction followed by
// text inside an element; so only what both read alike passes: one document element nested at
// most maxDepth deep, processing instructions only before it, comments and CDATA taken whole.
bool isSafeXml (std::string_view text, int maxDepth);
} // namespace vantle
