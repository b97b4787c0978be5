#include "PresetManager.h"

#include "NumberText.h"
#include "ParameterTable.h"

#include <vector>

namespace
{
namespace Xml
{
    inline constexpr const char* root = "MorvaneEchoPreset";
    inline constexpr const char* paramList = "PARAMS";
    inline constexpr const char* hostStateList = "APVTS";
    inline constexpr const char* param = "PARAM";
    inline constexpr const char* name = "name";
    inline constexpr const char* version = "version";
    inline constexpr const char* id = "id";
    inline constexpr const char* value = "value";
    inline constexpr const char* currentValue = "currentValue";
    inline constexpr const char* parameterID = "parameterID";
} // namespace Xml

/** The order of PARAM elements in a written file. It is part of the file
    format and differs from the host order: reverbOnDry follows reverbOn. */
constexpr auto fileOrder = ParameterTable::fileOrder();

/** The store's trace. Users never see it; a debug build shows it in the
    debugger's log. */
void diagnostic (const juce::String& text)
{
    DBG (text);
    juce::ignoreUnused (text);
}

void setWithGesture (juce::RangedAudioParameter& param, float plainValue)
{
    const auto normalised = param.convertTo0to1 (plainValue);
    param.beginChangeGesture();
    param.setValueNotifyingHost (normalised);
    param.endChangeGesture();
}

/** Text that holds no number, or a number that cannot be read (see
    NumberText::leading), reads as 0 like a missing value. NaN is left to
    NumberText::toParameterFloat, which also makes it 0. */
double readNumber (const juce::var& v) { return NumberText::leading (v.toString()).value_or (0.0); }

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

/** Reads and parses a preset file, or returns nullptr for anything that is
    not worth handing to the parser.

    The text is parsed from memory rather than through XmlDocument's file
    constructor so that a document can never pull in other files, and it is
    checked first: JUCE's parser recurses once per nesting level (and so do
    ValueTree::fromXml and the element destructors, while the tree's parent
    notifications walk every subtree again), so deep nesting would overflow
    the message thread's stack or stall it. Every element the parser builds
    starts at a '<' of the text, which makes the number of '<' an upper bound
    on the depth that no trick with quotes or entities can get round. A DTD
    is refused outright: its entities expand recursively inside the parser. */
/** Whether the bytes are well-formed UTF-8: every continuation byte of the
    form 10xxxxxx, no overlong forms, no surrogates, nothing past U+10FFFF.
    JUCE's own check looks only at each lead byte's value range, and a
    juce::String built from a sequence with a bad continuation byte
    miscounts its bytes when it is copied, writing past the copy's end. */
bool isWellFormedUtf8 (const juce::uint8* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        int extra = 0;
        juce::uint32 lowest = 0;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, lowest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, lowest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, lowest = 0x10000;
        else
            return false;

        if (size - i <= static_cast<size_t> (extra))
            return false;

        auto codePoint = static_cast<juce::uint32> (lead & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + static_cast<size_t> (k)];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += static_cast<size_t> (extra) + 1;
    }

    return true;
}

/** The file's text: UTF-16 by its byte-order mark, well-formed UTF-8 (a
    byte-order mark skipped), anything else read as Windows-1252, so that
    no malformed sequence ever reaches a juce::String. */
juce::String decodePresetText (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto size = data.getSize();

    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, static_cast<int> (size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        bytes += 3, size -= 3;

    if (isWellFormedUtf8 (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (size));

    std::vector<juce::juce_wchar> text (size + 1, 0);
    for (size_t i = 0; i < size; ++i)
        text[i] = juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    const auto size = file.getSize();

    if (size <= 0 || size > PresetManager::maxPresetFileBytes)
        return {};

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return {};

    const auto text = decodePresetText (data);

    int openings = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() == '<' && ++openings > PresetManager::maxMarkupOpenings)
            return {};

    if (text.contains ("<!DOCTYPE") || ! referencesAreComplete (text.getCharPointer()))
        return {};

    // A processing instruction inside an element followed by text sends
    // JUCE's parser round in circles, so only the leading declaration may
    // be one.
    auto afterDeclaration = text.trimStart();

    if (afterDeclaration.startsWith ("<?"))
        afterDeclaration = afterDeclaration.fromFirstOccurrenceOf ("?>", false, false);

    if (afterDeclaration.contains ("<?"))
        return {};

    return juce::XmlDocument (text).getDocumentElement();
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state), factoryPresets (makeFactoryPresets())
{
}

//==============================================================================
std::vector<PresetManager::Preset> PresetManager::makeFactoryPresets() { return FactoryPresets::make(); }

void PresetManager::applyFactoryPreset (int index)
{
    if (index < 0 || static_cast<size_t> (index) >= factoryPresets.size()
        || factoryPresets[static_cast<size_t> (index)].params.empty())
    {
        currentFactoryIndex = -1;
        return;
    }

    bool anyApplied = false;

    for (const auto& [id, value] : factoryPresets[static_cast<size_t> (index)].params)
    {
        if (auto* param = apvts.getParameter (id))
        {
            setWithGesture (*param, value);
            anyApplied = true;
        }
    }

    currentFactoryIndex = anyApplied ? index : -1;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    const auto dir = getUserPresetDir();

    if (dir.isDirectory())
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*.xml"))
            names.add (file.getFileNameWithoutExtension());

    return names;
}

//==============================================================================
juce::File PresetManager::getUserPresetDir() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Quillfen")
        .getChildFile ("MorvaneEcho")
        .getChildFile ("Presets")
        .getChildFile ("User");
}

juce::Array<juce::File> PresetManager::getUserPresetFiles() const
{
    const auto dir = getUserPresetDir();

    if (! dir.isDirectory())
        return {};

    auto files = dir.findChildFiles (juce::File::findFiles, false, "*.xml");

    struct ByNameIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareIgnoreCase (b.getFileName());
        }
    };

    ByNameIgnoringCase comparator;
    files.sort (comparator, true);
    return files;
}

juce::String PresetManager::sanitisedName (const juce::String& name)
{
    return name.trim().replaceCharacter ('/', '_').replaceCharacter (':', '_').replaceCharacter ('\\', '_');
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    const auto sanitised = sanitisedName (name);

    // An empty name would become the hidden file ".xml", which the list shows
    // as ".xml" and which no name given to save or delete could reach again.
    if (sanitised.isEmpty())
        return {};

    // Not getChildFile(): it reads a leading "~" as a home-relative or
    // user-relative path, so the preset "~" would leave the folder (and
    // "~x" would resolve against the working directory).
    const auto dir = getUserPresetDir();
    const juce::File file (dir.getFullPathName() + juce::File::getSeparatorString() + sanitised + ".xml");

    return file.getParentDirectory() == dir ? file : juce::File();
}

bool PresetManager::saveUserPreset (const juce::String& name)
{
    const auto dir = getUserPresetDir();
    dir.createDirectory(); // a failure shows up when the file is written

    const auto sanitised = sanitisedName (name);
    const auto file = getUserPresetFile (name);

    if (file == juce::File())
        return false;

    juce::ValueTree tree (Xml::root);
    tree.setProperty (Xml::name, sanitised, nullptr);
    tree.setProperty (Xml::version, 1, nullptr);

    juce::ValueTree list (Xml::paramList);
    int paramCount = 0;

    for (const auto* id : fileOrder)
    {
        if (auto* param = apvts.getParameter (id))
        {
            juce::ValueTree entry (Xml::param);
            entry.setProperty (Xml::id, juce::String (id), nullptr);
            entry.setProperty (Xml::value, static_cast<double> (param->convertFrom0to1 (param->getValue())), nullptr);
            list.appendChild (entry, nullptr);
            ++paramCount;
        }
    }

    tree.appendChild (list, nullptr);

    const auto xml = tree.createXml();

    if (xml == nullptr)
    {
        diagnostic ("[Preset] saveUserPreset FAILED to create XML for " + sanitised);
        return false;
    }

    const auto text = xml->toString();
    const auto numBytes = text.getNumBytesAsUTF8();

    diagnostic ("[Preset] saveUserPreset name=" + sanitised + " -> " + file.getFullPathName()
                + " (params=" + juce::String (paramCount) + ", bytes=" + juce::String (numBytes) + ")");

    // Replacing a directory is not replacing a file's content.
    if (file.isDirectory())
        return false;

    // The temporary file is hidden, does not match "*.xml" and has a short
    // name of its own: a listing in another instance never shows a half
    // written preset, a crash leaves no phantom preset behind, and a name
    // that just fits the file system does not fail because of the temporary.
    const auto temporary = dir.getNonexistentChildFile (
        ".morvane-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), ".tmp", false);
    const juce::TemporaryFile replacement (file, temporary);

    {
        juce::FileOutputStream out (replacement.getFile());

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), numBytes))
            return false;

        out.flush();

        if (! out.getStatus().wasOk())
            return false;
    }

    // FileOutputStream does not report a short write (a full disk, a file
    // size limit), so the size is what proves the text is all there.
    if (replacement.getFile().getSize() != static_cast<juce::int64> (numBytes))
        return false;

    return replacement.overwriteTargetFileWithTemporary();
}

void PresetManager::loadUserPreset (const juce::File& file)
{
    diagnostic ("[Preset] loadUserPreset: " + file.getFullPathName());

    if (! file.existsAsFile())
        return;

    const auto xml = parsePresetFile (file);

    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    auto list = tree.getChildWithName (Xml::paramList);

    if (! list.isValid())
        list = tree.getChildWithName (Xml::hostStateList);

    diagnostic ("[Preset] after parse, vt.isValid=" + juce::String (list.isValid() ? "true" : "false"));
    diagnostic ("[Preset] parsed OK. type=" + (list.isValid() ? list.getType().toString() : juce::String ("N/A")));

    if (! list.isValid())
        return;

    std::vector<KV> entries;

    for (const auto& child : list)
    {
        KV entry;

        if (child.hasProperty (Xml::id))
        {
            entry.id = child[Xml::id].toString();

            if (child.hasProperty (Xml::value))
                entry.value = readNumber (child[Xml::value]);
            else if (child.hasProperty (Xml::currentValue))
                entry.value = readNumber (child[Xml::currentValue]);
        }
        else if (child.hasProperty (Xml::parameterID))
        {
            entry.id = child[Xml::parameterID].toString();

            if (child.hasProperty (Xml::currentValue))
                entry.value = readNumber (child[Xml::currentValue]);
        }
        else
        {
            continue;
        }

        if (entry.id.isNotEmpty())
            entries.push_back (std::move (entry));
    }

    diagnostic ("[Preset] collected params count=" + juce::String (static_cast<int> (entries.size())));

    int applied = 0;
    int missed = 0;

    for (const auto& entry : entries)
    {
        if (auto* param = apvts.getParameter (entry.id))
        {
            setWithGesture (*param, NumberText::toParameterFloat (entry.value));
            ++applied;
        }
        else
        {
            ++missed;
        }
    }

    diagnostic ("[Preset] applied=" + juce::String (applied) + " missed=" + juce::String (missed));
}

bool PresetManager::deleteUserPreset (const juce::String& name)
{
    if (! getUserPresetDir().isDirectory())
        return false;

    const auto file = getUserPresetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}
