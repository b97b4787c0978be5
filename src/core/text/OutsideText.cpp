/*
 * Turns bytes from outside into juce::String only after a strict UTF-8 check, and builds on that
 * one gate. fromUtf8 is the single conversion, and isWellFormedUtf8 guards it. printable falls
 * back to escaping bytes when that conversion refuses them. environment, homeDirectory and filesIn
 * each pass every value or name they read through fromUtf8 before it becomes a string or a File.
 * homeDirectory tries $HOME first, then the password database, and keeps either one only when it
 * is an absolute path.
 */
#include "OutsideText.h"

#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsideText
{
bool isWellFormedUtf8 (std::string_view bytes) noexcept
{
    const auto size = bytes.size();

    for (size_t i = 0; i < size;)
    {
        const auto lead = static_cast<unsigned char> (bytes[i]);
        size_t extra = 0;
        uint32_t lowest = 0;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Lead bytes 0x80 to 0xc1 and 0xf5 to 0xff fall to the final else: bare continuations
        // cannot start a character, 0xc0 and 0xc1 only start overlong forms, and 0xf5 up only
        // start values past U+10FFFF.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, lowest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, lowest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, lowest = 0x10000;
        else
            return false;

        // The lead needs `extra` more bytes after it: with extra 3 and only 3 bytes left counting
        // the lead, size - i is 3 and the cut-short sequence is refused.
        if (size - i <= extra)
            return false;

        // Masks the lead's payload bits: 0x3f >> 1 is 0x1f for a two-byte lead, 0x0f for three
        // bytes, 0x07 for four.
        auto codePoint = static_cast<uint32_t> (lead & (0x3fu >> extra));

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (bytes[i + k]);

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
        // surrogate; F4 90 80 80 decodes to 0x110000, past the range.
        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

std::optional<juce::String> fromUtf8 (std::string_view bytes)
{
    // The int limit comes from fromUTF8 taking its length as an int.
    if (! isWellFormedUtf8 (bytes) || bytes.find ('\0') != std::string_view::npos
        || bytes.size() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

juce::String printable (std::string_view bytes)
{
    if (const auto text = fromUtf8 (bytes))
        return *text;

    juce::String shown;

    for (const auto c : bytes)
    {
        const auto byte = static_cast<unsigned char> (c);

        // Only reached when the whole input was refused, so each byte outside 0x20 to 0x7e is
        // escaped on its own: 0x07 shows as \x07, 0xE9 as \xE9.
        if (byte >= 0x20 && byte < 0x7f)
            shown << static_cast<char> (byte);
        else
            shown << "\\x" << juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2).toUpperCase();
    }

    return shown;
}

std::optional<juce::String> environment (const char* name)
{
    const char* value = std::getenv (name);

    if (value == nullptr || *value == '\0')
        return std::nullopt;

    return fromUtf8 (value);
}

namespace
{
    std::optional<juce::String> accountHome()
    {
        const auto size = sysconf (_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system sets no limit; a 16384-byte buffer is used then.
        std::vector<char> buffer (size > 0 ? static_cast<size_t> (size) : 16384);
        passwd entry {};
        passwd* found = nullptr;

        // A nonzero return is an error, and zero with found null means no entry for this user;
        // either case, like an empty home field, gives nothing.
        if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
            || found->pw_dir == nullptr || *found->pw_dir == '\0')
            return std::nullopt;

        return fromUtf8 (found->pw_dir);
    }

    juce::File absoluteFolder (const std::optional<juce::String>& path)
    {
        // A relative or absent path gives the default File, which homeDirectory compares against
        // to decide whether to fall back.
        return path.has_value() && juce::File::isAbsolutePath (*path) ? juce::File (*path) : juce::File();
    }
} // namespace

juce::File homeDirectory()
{
    if (const auto home = absoluteFolder (environment ("HOME")); home != juce::File())
        return home;

    return absoluteFolder (accountHome());
}

std::vector<juce::File> filesIn (const juce::File& folder, std::string_view suffix)
{
    std::vector<juce::File> found;

    if (folder == juce::File())
        return found;

    const auto folderPath = folder.getFullPathName();
    DIR* dir = opendir (folderPath.toRawUTF8());

    if (dir == nullptr)
        return found;

    while (const dirent* entry = readdir (dir))
    {
        const std::string_view name (entry->d_name);

        // The suffix is compared on raw bytes before conversion; a matching name that is not valid
        // UTF-8 is then dropped below.
        if (name == "." || name == ".." || name.size() < suffix.size()
            || name.substr (name.size() - suffix.size()) != suffix)
            continue;

        const auto text = fromUtf8 (name);

        if (! text.has_value())
            continue;

        // Not getChildFile(), which reads a leading "~" as the home folder.
        const juce::File file (folderPath + "/" + *text);

        // stat() follows links, as the file list always has: a link to a
        // preset counts as that preset.
        struct stat info
        {
        };

        // A failed stat, as for a dangling link, excludes the entry, as do folders and other
        // non-regular files.
        if (stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            found.push_back (file);
    }

    closedir (dir);
    return found;
}
} // namespace OutsideText
