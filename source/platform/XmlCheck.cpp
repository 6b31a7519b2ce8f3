/*
 * Two independent checks on raw bytes, each a single forward pass that copies nothing. The first
 * decodes UTF-8 sequence by sequence; the second builds a one-shot scanner whose helpers share one
 * cursor, moving it past what they accept and returning false at the first thing they refuse. A
 * refusal ends the whole scan, so no helper restores the cursor. The XML scan does not test the
 * encoding itself; isPatchText runs the UTF-8 check before it.
 */
#include "XmlCheck.h"

#include <cstdint>

namespace vantle
{
// Empty text passes, and a zero byte passes as plain ASCII, so a caller that minds either must
// test for it separately, as isPatchText does.
bool isUtf8 (std::string_view text) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();

    for (size_t i = 0; i < n;)
    {
        const unsigned c = s[i];
        if (c < 0x80) { ++i; continue; }

        int extra = 0;
        unsigned minimum = 0, code = 0;
        // The lead byte gives the number of continuation bytes, the lowest code point that needs
        // this length, and the top bits of the code. A lone continuation byte such as 0x80 matches
        // no case and is refused.
        if ((c & 0xe0) == 0xc0)      { extra = 1; minimum = 0x80; code = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; minimum = 0x800; code = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; minimum = 0x10000; code = c & 0x07; }
        else return false;

        // n - i counts the lead byte too, so a three-byte sequence with two bytes left (2 <= 2) is
        // refused before the loop could read past the end.
        if (n - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3f);
        }

        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 gives
        // 0x110000 and fails the upper bound.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}

namespace
{
// ASCII only: a byte above 0x7f ends a name, and whatever called for the name then refuses the
// text.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Walks the text the way JUCE's parser will, without recursion, and accepts only what
// both read alike: everything JUCE writes, nothing that could nest deeper unseen (no DTD,
// whose entities the parser expands recursively; no '<' inside a value; only whole entities).
class DocumentScan
{
public:
    DocumentScan (std::string_view t, int depthLimit) : text (t), maxDepth (depthLimit) {}

    bool acceptable()
    {
        int depth = 0;

        while (pos < text.size())
        {
            const char c = text[pos];

            if (c == '<')
            {
                // The order of these tests matters: comments and CDATA also begin with "<!", so
                // they must be recognised before the general "<!" case refuses the rest.
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->", 4)) return false;
                }
                else if (startsWith ("<?"))
                {
                    // JUCE's writer puts one only in the prolog; inside an element the parser loops for ever.
                    if (depth > 0 || ! skipPast ("?>", 2)) return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (depth == 0 || ! skipPast ("]]>", 9)) return false;
                }
                else if (startsWith ("</"))
                {
                    // Only the number of open elements is tracked; the name in a closing tag is
                    // passed over without being compared.
                    if (depth == 0 || ! skipPast (">", 2)) return false;
                    if (--depth == 0)
                        return true;   // the parser stops after the document element
                }
                else if (startsWith ("<!"))
                {
                    return false;
                }
                else
                {
                    bool selfClosing = false;
                    if (! readTag (selfClosing))
                        return false;
                    if (selfClosing && depth == 0)
                        return true;
                    // A self-closing element adds no level. With maxDepth 2, <a><b><c/></b></a>
                    // passes, while <a><b><c> reaches 3 and is refused.
                    if (! selfClosing && ++depth > maxDepth)
                        return false;
                }
                continue;
            }

            if (c == '&')
            {
                if (depth == 0 || ! skipEntity())
                    return false;
                continue;
            }

            // Outside the document element only blanks may stand between markup, so a leading byte
            // order mark is refused as well.
            if (depth == 0 && ! isBlank (c))
                return false;
            ++pos;
        }

        return false;   // no complete document element
    }

private:
    bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

    // `from` is the length of the opener, so its own characters cannot count towards the end:
    // "<!-->" is not a finished comment.
    bool skipPast (std::string_view end, size_t from)
    {
        const auto found = text.find (end, pos + from);
        if (found == std::string_view::npos)
            return false;
        pos = found + end.size();
        return true;
    }

    void skipBlanks() noexcept
    {
        while (pos < text.size() && isBlank (text[pos]))
            ++pos;
    }

    bool readName() noexcept
    {
        const size_t start = pos;
        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;
        return pos > start;
    }

    // Expects the cursor on '<' and leaves it just after '>'. selfClosing is set only when the
    // result is true.
    bool readTag (bool& selfClosing)
    {
        ++pos;   // '<'
        if (! readName())
            return false;

        for (;;)
        {
            skipBlanks();
            if (pos >= text.size())
                return false;

            const char c = text[pos];
            if (c == '>')
            {
                ++pos;
                selfClosing = false;
                return true;
            }
            if (c == '/')
            {
                if (pos + 1 >= text.size() || text[pos + 1] != '>')
                    return false;
                pos += 2;
                selfClosing = true;
                return true;
            }
            if (! readName())
                return false;

            skipBlanks();
            if (pos >= text.size() || text[pos] != '=')
                return false;
            ++pos;
            skipBlanks();
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const char quote = text[pos++];
            // A '>' or the other kind of quote is ordinary text here; the value ends only at the
            // quote that opened it.
            for (;;)
            {
                if (pos >= text.size())
                    return false;
                const char v = text[pos];
                if (v == quote)
                {
                    ++pos;
                    break;
                }
                if (v == '<')
                    return false;
                if (v == '&')
                {
                    if (! skipEntity())
                        return false;
                    // skipEntity has already moved past the ';', so stepping again would skip a
                    // character unseen.
                    continue;
                }
                ++pos;
            }
        }
    }

    // The parser searches ahead for the ';' of anything it does not know, across markup;
    // only entities that end where they seem to are let through.
    bool skipEntity()
    {
        ++pos;   // '&'
        const size_t start = pos;

        if (pos < text.size() && text[pos] == '#')
        {
            ++pos;
            const bool hex = pos < text.size() && (text[pos] == 'x' || text[pos] == 'X');
            if (hex)
                ++pos;

            const size_t digitsStart = pos;
            std::uint64_t code = 0;
            while (pos < text.size() && text[pos] != ';')
            {
                const char c = text[pos];
                int digit = -1;
                if (isDigit (c)) digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                // The digit limits, leading zeros included, keep the sum far inside 64 bits: eight
                // hex digits stay below 2^32, twelve decimal ones below 10^12.
                if (digit < 0 || pos - digitsStart >= (hex ? 8u : 12u))
                    return false;
                code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
                ++pos;
            }
            // Refuses a reference cut off by the end of the text and one without digits, such as
            // "&#;" or "&#x;".
            if (pos >= text.size() || pos == digitsStart)
                return false;
            ++pos;   // ';'
            return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        }

        // Stops after 32 characters; a longer name then has no ';' at the cursor and is refused.
        while (pos < text.size() && isNameChar (text[pos]) && pos - start < 32)
            ++pos;
        if (pos == start || pos >= text.size() || text[pos] != ';')
            return false;
        ++pos;
        return true;
    }

    // A view, not a copy: the caller's bytes must outlive the scan.
    std::string_view text;
    int maxDepth;
    size_t pos = 0;
};

} // namespace

bool isSafeXml (std::string_view text, int maxDepth)
{
    return DocumentScan (text, maxDepth).acceptable();
}
} // namespace vantle
