#include "PresetFileReader.h"

#include "core/text/OutsideText.h"

#include <vector>

namespace PresetFileReader
{
namespace
{
    /** Whether every '&' in the text starts a complete reference: "&name;",
        "&#digits;" or "&#xhexdigits;". Well-formed XML has nothing else, and
        JUCE's parser steps over the end of the text when a reference is cut
        short there. */
    bool referencesAreComplete (juce::String::CharPointerType p)
    {
        using juce::CharacterFunctions;

        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '&')
                continue;

            int length = 0;

            if (*p == '#')
            {
                ++p;
                const bool hex = (*p == 'x' || *p == 'X');

                if (hex)
                    ++p;

                while (hex ? CharacterFunctions::getHexDigitValue (*p) >= 0 : CharacterFunctions::isDigit (*p))
                {
                    ++p;
                    ++length;
                }
            }
            else
            {
                while (CharacterFunctions::isLetterOrDigit (*p) || *p == '_' || *p == '-' || *p == '.' || *p == ':')
                {
                    ++p;
                    ++length;
                }
            }

            if (length == 0 || *p != ';')
                return false;

            ++p;
        }

        return true;
    }

    /** Whether the text is worth handing to the parser.

        The text is parsed from memory rather than through XmlDocument's file
        constructor so that a document can never pull in other files, and it
        is checked first: JUCE's parser recurses once per nesting level (and
        so do ValueTree::fromXml and the element destructors, while the
        tree's parent notifications walk every subtree again), so deep
        nesting would overflow the message thread's stack or stall it. Every
        element the parser builds starts at a '<' of the text, which makes
        the number of '<' an upper bound on the depth that no trick with
        quotes or entities can get round. A DTD is refused outright: its
        entities expand recursively inside the parser. */
    bool isSafeToParse (const juce::String& text)
    {
        int openings = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() == '<' && ++openings > maxMarkupOpenings)
                return false;

        if (text.contains ("<!DOCTYPE") || ! referencesAreComplete (text.getCharPointer()))
            return false;

        // A processing instruction inside an element followed by text sends
        // JUCE's parser round in circles, so only the leading declaration may
        // be one.
        auto afterDeclaration = text.trimStart();

        if (afterDeclaration.startsWith ("<?"))
            afterDeclaration = afterDeclaration.fromFirstOccurrenceOf ("?>", false, false);

        return ! afterDeclaration.contains ("<?");
    }
} // namespace

juce::String decodeText (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto size = data.getSize();

    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, static_cast<int> (size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        bytes += 3, size -= 3;

    if (OutsideText::isWellFormedUtf8 ({ reinterpret_cast<const char*> (bytes), size }))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (size));

    std::vector<juce::juce_wchar> text (size + 1, 0);
    for (size_t i = 0; i < size; ++i)
        text[i] = juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    const auto size = file.getSize();

    if (size <= 0 || size > maxFileBytes)
        return {};

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return {};

    const auto text = decodeText (data);

    if (! isSafeToParse (text))
        return {};

    return juce::XmlDocument (text).getDocumentElement();
}
} // namespace PresetFileReader
