#include "UserPresetStore.h"

#include "core/text/OutsideText.h"

#include <algorithm>

namespace UserPresetStore
{
juce::File folder()
{
    // Not juce::File::getSpecialLocation(), which builds a string from $HOME
    // without checking its bytes.
    const auto home = OutsideText::homeDirectory();

    if (home == juce::File())
        return {};

    return home.getChildFile ("Library")
        .getChildFile ("Quillfen")
        .getChildFile ("MorvaneEcho")
        .getChildFile ("Presets")
        .getChildFile ("User");
}

// The scan is our own, not JUCE's directory iterator: a name that is not
// UTF-8 (a folder unpacked from another system) would overrun the heap
// there, and here it is simply left out.
std::vector<juce::File> filesInScanOrder() { return OutsideText::filesIn (folder(), ".xml"); }

juce::Array<juce::File> files()
{
    auto found = filesInScanOrder();
    std::stable_sort (found.begin(),
                      found.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });
    return { found.data(), static_cast<int> (found.size()) };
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
    for (const auto& file : filesInScanOrder())
        if (file.getFileNameWithoutExtension() == name)
            return file;

    const auto file = fileFor (name);
    return file.existsAsFile() ? file : juce::File();
}

void createFolder()
{
    if (const auto dir = folder(); dir != juce::File())
        dir.createDirectory();
}

juce::Result replaceAtomically (const juce::File& file, const juce::String& text)
{
    // Replacing a directory is not replacing a file's content.
    if (file.isDirectory())
        return juce::Result::fail ("a folder has that name");

    // The temporary file is hidden, does not match "*.xml" and has a short
    // name of its own: a listing in another instance never shows a half
    // written preset, a crash leaves no phantom preset behind, and a name
    // that just fits the file system does not fail because of the temporary.
    const auto temporary = file.getParentDirectory().getNonexistentChildFile (
        ".morvane-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), ".tmp", false);
    const juce::TemporaryFile replacement (file, temporary);
    const auto numBytes = text.getNumBytesAsUTF8();

    // The system's own words for what went wrong ("Permission denied", "No
    // space left on device") are the few words the user needs.
    const auto failure = [] (const juce::Result& status, const char* otherwise)
    { return juce::Result::fail (status.failed() ? status.getErrorMessage() : juce::String (otherwise)); };

    {
        juce::FileOutputStream out (replacement.getFile());

        if (! out.openedOk())
            return failure (out.getStatus(), "the preset folder cannot be written");

        if (! out.write (text.toRawUTF8(), numBytes))
            return failure (out.getStatus(), "the file was not written");

        out.flush();

        if (! out.getStatus().wasOk())
            return failure (out.getStatus(), "the file was not written");
    }

    // FileOutputStream does not report a short write (a full disk, a file
    // size limit), so the size is what proves the text is all there.
    if (replacement.getFile().getSize() != static_cast<juce::int64> (numBytes))
        return juce::Result::fail ("the disk is full");

    if (! replacement.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the old file could not be replaced");

    return juce::Result::ok();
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

bool removeFile (const juce::File& file)
{
    const auto dir = folder();

    if (dir == juce::File() || file.getParentDirectory() != dir || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}
} // namespace UserPresetStore
