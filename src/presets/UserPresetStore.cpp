#include "UserPresetStore.h"

namespace UserPresetStore
{
juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Quillfen")
        .getChildFile ("MorvaneEcho")
        .getChildFile ("Presets")
        .getChildFile ("User");
}

juce::Array<juce::File> files()
{
    const auto dir = folder();

    if (! dir.isDirectory())
        return {};

    auto found = dir.findChildFiles (juce::File::findFiles, false, "*.xml");

    struct ByNameIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareIgnoreCase (b.getFileName());
        }
    };

    ByNameIgnoringCase comparator;
    found.sort (comparator, true);
    return found;
}

juce::StringArray namesInScanOrder()
{
    juce::StringArray names;
    const auto dir = folder();

    if (dir.isDirectory())
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*.xml"))
            names.add (file.getFileNameWithoutExtension());

    return names;
}

juce::String sanitisedName (const juce::String& name)
{
    return name.trim().replaceCharacter ('/', '_').replaceCharacter (':', '_').replaceCharacter ('\\', '_');
}

juce::File fileFor (const juce::String& name)
{
    const auto sanitised = sanitisedName (name);

    // An empty name would become the hidden file ".xml", which the list shows
    // as ".xml" and which no name given to save or delete could reach again.
    if (sanitised.isEmpty())
        return {};

    // Not getChildFile(): it reads a leading "~" as a home-relative or
    // user-relative path, so the preset "~" would leave the folder (and
    // "~x" would resolve against the working directory).
    const auto dir = folder();
    const juce::File file (dir.getFullPathName() + juce::File::getSeparatorString() + sanitised + ".xml");

    return file.getParentDirectory() == dir ? file : juce::File();
}

juce::File find (const juce::String& name)
{
    // The listing first: a name shown in a list is the file it came from,
    // even where saving that name would sanitise it to another file.
    for (const auto& file : files())
        if (file.getFileNameWithoutExtension() == name)
            return file;

    const auto file = fileFor (name);
    return file.existsAsFile() ? file : juce::File();
}

void createFolder() { folder().createDirectory(); }

bool replaceAtomically (const juce::File& file, const juce::String& text)
{
    // Replacing a directory is not replacing a file's content.
    if (file.isDirectory())
        return false;

    // The temporary file is hidden, does not match "*.xml" and has a short
    // name of its own: a listing in another instance never shows a half
    // written preset, a crash leaves no phantom preset behind, and a name
    // that just fits the file system does not fail because of the temporary.
    const auto temporary = file.getParentDirectory().getNonexistentChildFile (
        ".morvane-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), ".tmp", false);
    const juce::TemporaryFile replacement (file, temporary);
    const auto numBytes = text.getNumBytesAsUTF8();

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

bool remove (const juce::String& name)
{
    if (! folder().isDirectory())
        return false;

    const auto file = fileFor (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}
} // namespace UserPresetStore
