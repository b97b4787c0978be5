/*
 * Tests OutsideText, which checks text from outside the program (bytes, environment variables and
 * file names) before it becomes a JUCE string or file. It covers a strict UTF-8 check, a converter
 * that refuses anything failing that check or holding a NUL, a printable form that escapes bad
 * bytes, and a home folder lookup that ignores an unusable HOME. It also covers a folder listing
 * that leaves out names that fail. Each HostileNames case is expected to be refused, and
 * ScopedVariable sets HOME for a scope and then restores it.
 */
#include "core/text/OutsideText.h"
#include "HostileNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;

TEST (OutsideTextUtf8, OnlyWellFormedSequencesPass)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool wellFormed;
    };

    // Overlong forms spend more bytes than the code point needs, and surrogate halves are not
    // allowed in UTF-8. F4 90 would exceed U+10FFFF, and F5 never starts a valid sequence. A
    // Latin-1 "à" is a lone E0 lead byte with nothing after it.
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "Tape Echo", true },
        { "two, three and four bytes", "Citt\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", true },
        { "highest code point", "\xF4\x8F\xBF\xBF", true },
        { "lead byte at the end", "abc\xE0", false },
        { "cut short by one byte", "\xE2\x82", false },
        { "lead byte then ASCII", "x\xE0yyyyyy", false },
        { "lone continuation byte", "\x80", false },
        { "overlong two bytes", "\xC0\xAF", false },
        { "overlong three bytes", "\xE0\x80\xAF", false },
        { "overlong four bytes", "\xF0\x80\x80\xAF", false },
        { "surrogate half", "\xED\xA0\x80", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "lead byte 0xF5", "\xF5\x80\x80\x80", false },
        { "four lead bytes", "\xF0\xF0\xF0\xF0", false },
        { "Latin-1", "Citt\xE0", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideText::isWellFormedUtf8 (c.bytes), c.wellFormed) << c.what;
}

TEST (OutsideTextUtf8, StringsAreMadeOnlyFromWhatPasses)
{
    // The euro sign is a three-byte sequence.
    const std::string euro ("1 \xE2\x82\xAC");
    ASSERT_TRUE (OutsideText::fromUtf8 (euro).has_value());
    EXPECT_EQ (*OutsideText::fromUtf8 (euro), juce::String (juce::CharPointer_UTF8 ("1 \xE2\x82\xAC")));

    // A NUL would end the juce::String early: a name would become another.
    EXPECT_FALSE (OutsideText::fromUtf8 (std::string ("a.xml\0b", 7)).has_value());

    for (const auto& c : HostileNames::all())
        EXPECT_FALSE (OutsideText::fromUtf8 (c.bytes).has_value()) << c.what;

    // Each byte that fails, and the control byte 0x01, becomes \x with two uppercase hex digits.
    // Well-formed UTF-8 such as the euro stays as it is.
    EXPECT_EQ (OutsideText::printable ("a\xE0"
                                       "b\x01"),
               "a\\xE0b\\x01");
    EXPECT_EQ (OutsideText::printable (euro), juce::String (juce::CharPointer_UTF8 ("1 \xE2\x82\xAC")));
}

/** Sets an environment variable for as long as it lives. */
class ScopedVariable
{
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. A nullopt value unsets the variable.
    ScopedVariable (const char* variableName, const std::optional<std::string>& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        value.has_value() ? setenv (name, value->c_str(), 1) : unsetenv (name);
    }

    // The variable is restored, or unset if it was unset before, so each test leaves HOME as it
    // found it.
    ~ScopedVariable() { previous.has_value() ? setenv (name, previous->c_str(), 1) : unsetenv (name); }

private:
    // Not owned, so the text it points to must outlive the object; literals do.
    const char* name;
    std::optional<std::string> previous;
};

TEST (OutsideTextHome, UnusableHomeFallsBackToTheAccountsFolder)
{
    // The lookup with HOME unset gives the fallback that every unusable value below must also
    // reach.
    const auto accountHome = []
    {
        const ScopedVariable none ("HOME", std::nullopt);
        return OutsideText::homeDirectory();
    }();
    ASSERT_NE (accountHome, juce::File());
    ASSERT_TRUE (accountHome.isDirectory());

    // The cases are unset, empty, relative, and an absolute path whose E0 lead byte is followed by
    // 'y' and so fails UTF-8.
    const std::optional<std::string> unusable[] = {
        std::nullopt,
        std::string(),
        std::string ("relative/home"),
        "/home/x\xE0" + std::string (60, 'y'),
    };

    for (const auto& value : unusable)
    {
        const ScopedVariable home ("HOME", value);
        EXPECT_EQ (OutsideText::homeDirectory(), accountHome) << OutsideText::printable (value.value_or ("(unset)"));
    }

    // The test does not create this folder, so a well-formed absolute HOME is expected to be used
    // as given, non-ASCII included.
    const ScopedVariable home ("HOME", std::string ("/tmp/somewhere \xC3\xA9lse"));
    EXPECT_EQ (OutsideText::homeDirectory().getFullPathName(),
               juce::String (juce::CharPointer_UTF8 ("/tmp/somewhere \xC3\xA9lse")));
}

TEST (OutsideTextFolder, ListsWellFormedNamesAndLeavesTheOthersUntouched)
{
    // The process id keeps concurrent runs apart, and remove_all clears a folder left by an
    // earlier run.
    const auto root = fs::temp_directory_path() / ("outside-text-" + std::to_string (::getpid()));
    fs::remove_all (root);
    // A directory whose name ends in .xml must not be listed.
    fs::create_directories (root / "Folder.xml");

    const auto write = [&root] (const std::string& name)
    { std::ofstream (root / name, std::ios::binary) << "<MorvaneEchoPreset/>"; };

    for (const auto& c : HostileNames::all())
        write (c.bytes + ".xml");
    write ("Good.xml");
    write ("Citt\xC3\xA0.xml");
    write (".xml");
    write ("notes.txt");
    write ("Upper.XML");
    fs::create_symlink (root / "Good.xml", root / "Link.xml");
    fs::create_symlink (root / "missing", root / "Dangling.xml");

    juce::StringArray listed;
    for (const auto& file : OutsideText::filesIn (juce::File (root.string()), ".xml"))
    {
        EXPECT_EQ (file.getParentDirectory().getFullPathName(), juce::String (root.string()));
        listed.add (file.getFileName());
    }

    listed.sort (false);
    // ".xml" with an empty stem and a link to a regular file are listed. A .txt file, the
    // uppercase suffix, the dangling link, the directory and the hostile names are not.
    EXPECT_EQ (listed, juce::StringArray (".xml", juce::CharPointer_UTF8 ("Citt\xC3\xA0.xml"), "Good.xml", "Link.xml"));

    // Listing must leave the refused files in place.
    for (const auto& c : HostileNames::all())
        EXPECT_TRUE (fs::is_regular_file (root / (c.bytes + ".xml"))) << c.what;

    // A missing folder and a default File both give an empty list.
    EXPECT_TRUE (OutsideText::filesIn (juce::File (root.string() + "/absent"), ".xml").empty());
    EXPECT_TRUE (OutsideText::filesIn (juce::File(), ".xml").empty());
    fs::remove_all (root);
}
} // namespace
