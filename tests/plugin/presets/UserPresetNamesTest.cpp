// Names and paths in the user preset folder: what a name is stored under,
// that no name reaches outside the folder, the listing's order, deleting,
// and applying a preset by name, user presets first.

#include "HostileNames.h"
#include "UserPresetStoreFixture.h"
#include "core/text/OutsideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace PresetStoreTesting;

// Each name is saved and then deleted by the same typed name, so the delete must reduce the name
// the same way the save did. For example, "  Lead/Verse:A\\B  " has its ends trimmed and each of
// '/', ':' and '\\' replaced by '_', giving Lead_Verse_A_B. The name attribute inside the XML
// holds the reduced form, not the typed one.
TEST_F (PresetStoreTest, NamesAreTrimmedAndSeparatorsReplaced)
{
    const std::vector<std::pair<juce::String, juce::String>> namesAndStored {
        { "  Lead/Verse:A\\B  ", "Lead_Verse_A_B" },
        { "Plain", "Plain" },
        { "\tTabbed name\r\n", "Tabbed name" },
        { "x:/\\y", "x___y" },
    };

    for (const auto& [name, stored] : namesAndStored)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (presets().saveUserPreset (name));

        const auto file = presetFile (stored + ".xml");
        ASSERT_TRUE (file.existsAsFile());
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), stored);
        // The twelve factory names come first in the list, so the only user preset sits at index
        // 12.
        EXPECT_EQ (presets().getPresetNames()[12], stored);
        EXPECT_EQ (presets().getPresetNames().size(), 13);

        // Removing the file on each pass keeps the count at 13 for the next name.
        EXPECT_TRUE (presets().deleteUserPreset (name));
        EXPECT_FALSE (file.exists());
    }
}

// "a/b" and "a:b" both reduce to a_b, so the second save overwrites the first. The file then holds
// the later mix, 0.75.
TEST_F (PresetStoreTest, NamesThatSanitiseAlikeShareOneFile)
{
    auto* mix = processor->apvts.getParameter (ParamIDs::mix);

    mix->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (presets().saveUserPreset ("a/b"));
    mix->setValueNotifyingHost (0.75f);
    ASSERT_TRUE (presets().saveUserPreset ("a:b"));

    EXPECT_EQ (userNames(), juce::StringArray ("a_b.xml"));

    // Moving mix away from 0.75 first means the value read back can only have come from the file.
    mix->setValueNotifyingHost (0.5f);
    presets().loadUserPreset (presetFile ("a_b.xml"));
    EXPECT_NEAR (plainValue (*processor, ParamIDs::mix), 0.75f, 1.0e-6f);
}

// A user preset may reuse a factory name; both entries are listed, at index 0 and index 12.
TEST_F (PresetStoreTest, AUserInitSitsBesideTheFactoryInit)
{
    ASSERT_TRUE (presets().saveUserPreset ("Init"));
    ASSERT_TRUE (presetFile ("Init.xml").existsAsFile());

    const auto names = presets().getPresetNames();
    ASSERT_EQ (names.size(), 13);
    EXPECT_EQ (names[0], "Init");
    EXPECT_EQ (names[12], "Init");

    // A delete by this name removes only the user file; the factory entry stays in the list.
    EXPECT_TRUE (presets().deleteUserPreset ("Init"));
    EXPECT_FALSE (presetFile ("Init.xml").exists());
    EXPECT_EQ (presets().getPresetNames().size(), 12);

    // The factory preset has no file to delete and is still there.
    EXPECT_FALSE (presets().deleteUserPreset ("Init"));
    // The factory Init still applies after its user namesake is gone.
    presets().applyFactoryPreset (0);
    EXPECT_EQ (presets().currentFactoryIndex, 0);
}

// For each case the whole scratch home is snapshotted before the save and compared afterwards. A
// save may change exactly one path, the expected file inside the preset folder, and the delete
// must bring the tree back to the snapshot.
TEST_F (PresetStoreTest, NoNameReachesOutsideThePresetFolder)
{
    // The folder is made up front so that the first save's differences list only the new file, not
    // the folders it would otherwise create.
    ASSERT_TRUE (presetDir().createDirectory().wasOk());

    // Where a name that escaped the folder would land: its parents, the home
    // folder and the working directory (where a relative path resolves).
    // Built from full paths: getChildFile() would itself read "~.xml" as a
    // path relative to the working directory of the moment.
    const auto cwd = home.getChildFile ("cwd");
    // The working directory is placed inside the scratch home so that the snapshots cover it.
    ASSERT_TRUE (cwd.createDirectory().wasOk());
    auto childOf = [] (const juce::File& folder, const char* name)
    { return juce::File (folder.getFullPathName() + "/" + name); };

    // Each decoy holds known bytes. A save landing on one would show up as a changed path, and a
    // delete removing one would leave the tree unlike its snapshot.
    for (const auto& decoy : { childOf (home, "x.xml"),
                               childOf (home, "outside.xml"),
                               childOf (presetDir().getParentDirectory(), "x.xml"),
                               childOf (cwd, "x.xml"),
                               childOf (cwd, "~.xml"),
                               childOf (cwd, "~root.xml") })
        writeBytes (decoy, "decoy");

    // The destructor restores the previous working directory even when an ASSERT leaves the test
    // early.
    struct WorkingDirectory
    {
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        ~WorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    } restoreWorkingDirectory;
    // With cwd current, any name resolved as a relative path lands among the decoys above.
    ASSERT_TRUE (cwd.setAsCurrentWorkingDirectory());

    // Between them, the accepted and refused cases put the limit on the stored file name somewhere
    // above 204 bytes and below 264.
    std::string fitting, tooLong;
    for (int i = 0; i < 100; ++i)
        fitting += "\xc3\xa9"; // 200 bytes, 204 with the extension
    for (int i = 0; i < 130; ++i)
        tooLong += "\xc3\xa9"; // 264 bytes with the extension

    // Ninety levels up is 270 bytes. The case expects a refusal and no write anywhere in the
    // scratch home.
    std::string climbing;
    for (int i = 0; i < 90; ++i)
        climbing += "../";

    // The absolute path of a decoy is expected to be stored flat, with each '/' turned into '_'.
    // For example, "/h/outside" would be stored as "_h_outside.xml".
    const auto absolute = home.getChildFile ("outside").getFullPathName().toStdString();
    auto flattened = absolute;
    std::replace (flattened.begin(), flattened.end(), '/', '_');

    struct Case
    {
        std::string name;
        std::optional<std::string> fileName; // none: the save is refused
    };

    // Dots are kept as they are, so ".." is stored as "...xml", a plain file inside the folder.
    // Control bytes and inner line breaks are kept; only white space at the ends is trimmed. Names
    // that trim to nothing, or that are too long, are refused.
    const std::vector<Case> cases {
        { "..", "...xml" },
        { ".", "..xml" },
        { "...", "....xml" },
        { "../x", ".._x.xml" },
        { "../../../../x", ".._.._.._.._x.xml" },
        { "/etc/passwd", "_etc_passwd.xml" },
        { absolute, flattened + ".xml" },
        { "~", "~.xml" },
        { "~root", "~root.xml" },
        { "~/x", "~_x.xml" },
        { "..\\..\\x", ".._.._x.xml" },
        { "C:\\x", "C__x.xml" },
        { "\x01"
          "ctl\x7f",
          "\x01"
          "ctl\x7f.xml" },
        { " \tline\nbreak\r\n ", "line\nbreak.xml" },
        { fitting, fitting + ".xml" },
        { "", std::nullopt },
        { " \t\r\n ", std::nullopt },
        { std::string (300, 'x'), std::nullopt },
        { tooLong, std::nullopt },
        { climbing, std::nullopt },
    };

    for (const auto& c : cases)
    {
        // The explicit byte count carries every byte of the case into the name, including the
        // control bytes.
        const auto name = juce::String::fromUTF8 (c.name.data(), static_cast<int> (c.name.size()));
        SCOPED_TRACE (name);
        // The snapshot is retaken for each case, so each case is judged against the tree left
        // after the previous case was cleaned up.
        const auto before = snapshotTree (home);

        // The save's result must say whether a file was written.
        EXPECT_EQ (presets().saveUserPreset (name), c.fileName.has_value());

        const auto written = differences (before, snapshotTree (home));
        if (c.fileName.has_value())
        {
            EXPECT_EQ (written,
                       std::vector<std::string> { presetDir().getFullPathName().toStdString() + "/" + *c.fileName });
        }
        else
        {
            EXPECT_TRUE (written.empty());
        }

        // The delete must succeed exactly when the save did, and must leave no trace. That shows
        // it removed the written file and touched no decoy.
        EXPECT_EQ (presets().deleteUserPreset (name), c.fileName.has_value());
        EXPECT_TRUE (differences (before, snapshotTree (home)).empty());
    }
}

// getUserPresetFiles sorts its files. getPresetNames appends user names in the folder's own scan
// order after the factory names. Files that are not ".xml", a file named just "xml", and a folder
// named "Sub.xml" appear in neither.
TEST_F (PresetStoreTest, FilesAreSortedButNamesFollowTheFolderScan)
{
    // A missing user folder is not an error; the list holds only the twelve factory presets.
    EXPECT_EQ (presets().getPresetNames().size(), 12);
    EXPECT_TRUE (presets().getUserPresetFiles().isEmpty());
    EXPECT_FALSE (presetDir().exists());

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    for (const auto* name : { "beta.xml", "Alpha.xml", "Gamma.xml", "alpha2.xml", "delta.xml", "notes.txt", "xml" })
        writeBytes (presetFile (name), "<R/>");
    // Creating the inner file also creates "Sub.xml" as a folder.
    ASSERT_TRUE (presetFile ("Sub.xml").getChildFile ("Inner.xml").create().wasOk());

    // The order ignores case: "Alpha.xml" and "alpha2.xml" come before "beta.xml", and "delta.xml"
    // comes before "Gamma.xml".
    EXPECT_EQ (userNames(), juce::StringArray ({ "Alpha.xml", "alpha2.xml", "beta.xml", "delta.xml", "Gamma.xml" }));

    // std::filesystem promises no order, so the expected tail is read from the same kind of scan
    // rather than written out.
    juce::StringArray scanOrder;
    for (const auto& entry : fs::directory_iterator (presetDir().getFullPathName().toStdString()))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            scanOrder.add (entry.path().stem().string());

    const auto names = presets().getPresetNames();
    ASSERT_EQ (names.size(), 17);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (names[i], presets().getFactoryPresets()[static_cast<size_t> (i)].name);

    // This builds an array from the five strings that follow the factory names.
    EXPECT_EQ (juce::StringArray (names.strings.begin() + 12, 5), scanOrder);
}

// A delete returns true only when it removes a regular file at the reduced name.
TEST_F (PresetStoreTest, DeleteRemovesOnlyAnExistingUserFile)
{
    // Both calls are made before the folder exists, and neither may fail in any other way.
    EXPECT_FALSE (presets().deleteUserPreset ("Init"));
    EXPECT_FALSE (presets().deleteUserPreset ("Mine"));

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (presets().saveUserPreset ("Mine"));
    // The raw file name "a:b.xml" is not what deleting "a:b" looks for, so that file must survive.
    writeBytes (presetFile ("a:b.xml"), "<R/>");
    ASSERT_TRUE (presetFile ("Folder.xml").getChildFile ("inside.xml").create().wasOk());

    const std::vector<std::pair<juce::String, bool>> namesAndResults {
        { "Init", false }, // a factory preset has no file
        { "Missing", false }, { "Folder", false }, // a folder is not a preset
        { "a:b", false }, // the delete looks for a_b.xml
        { "  Mine  ", true }, { "Mine", false }, // already gone
    };

    // Order matters here: "  Mine  " trims to Mine and removes Mine.xml, so the plain "Mine" that
    // follows finds nothing.
    for (const auto& [name, result] : namesAndResults)
        EXPECT_EQ (presets().deleteUserPreset (name), result) << name;

    EXPECT_FALSE (presetFile ("Mine.xml").exists());
    EXPECT_TRUE (presetFile ("a:b.xml").existsAsFile());
    EXPECT_TRUE (presetFile ("Folder.xml").getChildFile ("inside.xml").existsAsFile());
}

// applyPreset looks for a user file before a factory preset and returns what it applied, or
// nothing. The recorder checks that the reported parameter count equals the gestures a host saw.
TEST_F (PresetStoreTest, ApplyingByNameTakesTheUserPresetFirstAndSaysWhatItApplied)
{
    using Source = PresetManager::AppliedPreset::Source;
    using Names = PresetManager::FactoryNames;
    // The expected factory index of "Tape Echo".
    constexpr int tapeEcho = 3;
    constexpr int wholeFactoryPreset = -1;

    // Saving writes every parameter, which is why the Init case expects ParamIDs::count parameters
    // set.
    processor->apvts.getParameter (ParamIDs::mix)->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (presets().saveUserPreset ("Init"));
    // These files set one, two, one and zero parameters, matching the parametersSet column of the
    // cases.
    writeBytes (presetFile ("a:b.xml"), R"(<R><PARAMS><PARAM id="mix" value="0.2"/></PARAMS></R>)");
    writeBytes (presetFile ("a_b.xml"),
                R"(<R><PARAMS><PARAM id="mix" value="0.3"/><PARAM id="feedback" value="0.1"/></PARAMS></R>)");
    writeBytes (presetFile ("tape echo.xml"), R"(<R><PARAMS><PARAM id="mix" value="0.4"/></PARAMS></R>)");
    writeBytes (presetFile ("Empty.xml"), "<R/>");

    struct Case
    {
        const char* name;
        Names factoryNames;
        std::optional<Source> source; // none: nothing is applied
        const char* appliedName;
        const char* fileName; // the user preset's file, nullptr for none
        int factoryIndex;
        int parametersSet; // wholeFactoryPreset: every value the factory preset holds
    };

    // Case is ignored only for factory names. "TAPE ECHO" with anyCase reaches the factory preset,
    // not "tape echo.xml", so user names are still matched exactly.
    const Case cases[] = {
        { "Init", Names::exactCase, Source::user, "Init", "Init.xml", -1, ParamIDs::count },
        { "Tape Echo", Names::exactCase, Source::factory, "Tape Echo", nullptr, tapeEcho, wholeFactoryPreset },
        { "tape echo", Names::anyCase, Source::user, "tape echo", "tape echo.xml", -1, 1 },
        { "TAPE ECHO", Names::exactCase, std::nullopt, nullptr, nullptr, -1, 0 },
        { "TAPE ECHO", Names::anyCase, Source::factory, "Tape Echo", nullptr, tapeEcho, wholeFactoryPreset },
        // A listed name is its own file, even where saving the name would
        // sanitise it to another one; a name typed as it would be saved
        // finds the file the save wrote.
        { "a:b", Names::exactCase, Source::user, "a:b", "a:b.xml", -1, 1 },
        { "a/b", Names::exactCase, Source::user, "a_b", "a_b.xml", -1, 2 },
        // A user file that sets nothing is still the preset of that name.
        { "Empty", Names::anyCase, Source::user, "Empty", "Empty.xml", -1, 0 },
        { "No Such Preset", Names::anyCase, std::nullopt, nullptr, nullptr, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.factoryNames == Names::anyCase ? ", any case" : ", exact case"));
        // Resetting to factory preset 0 gives a known current index. The recorder is made after
        // this setup, so these changes are not counted.
        presets().applyFactoryPreset (0);
        for (const auto* id : ParamIDs::hostOrder)
            processor->apvts.getParameter (id)->setValueNotifyingHost (0.6f);

        HostEventRecorder recorder (*processor);
        const auto applied = presets().applyPreset (c.name, c.factoryNames);

        ASSERT_EQ (applied.has_value(), c.source.has_value());
        const auto gestures = static_cast<int> (recorder.gesturesBegun().size());
        // When nothing matched, no gesture may have been made and the current index keeps the 0
        // set at the top of the loop.
        if (! applied.has_value())
        {
            EXPECT_EQ (gestures, 0);
            EXPECT_EQ (presets().currentFactoryIndex, 0);
            continue;
        }

        EXPECT_EQ (applied->source, *c.source);
        EXPECT_EQ (applied->name, c.appliedName);
        // A factory result carries an empty juce::File.
        EXPECT_EQ (applied->file, c.fileName != nullptr ? presetFile (c.fileName) : juce::File());
        EXPECT_EQ (applied->factoryIndex, c.factoryIndex);
        // The sentinel is resolved to the number of values that factory preset holds.
        const auto expectedSet =
            c.parametersSet == wholeFactoryPreset
                ? static_cast<int> (presets().getFactoryPresets()[static_cast<size_t> (c.factoryIndex)].params.size())
                : c.parametersSet;
        EXPECT_EQ (applied->parametersSet, expectedSet);
        // What it says it set is what a host saw.
        EXPECT_EQ (gestures, expectedSet);
        // Only a factory result moves the current factory index; a user preset leaves it at 0.
        EXPECT_EQ (presets().currentFactoryIndex, *c.source == Source::factory ? c.factoryIndex : 0);
    }
}

// Files whose names are not UTF-8 are neither listed nor matched by name, and their bytes are
// never changed.
TEST_F (PresetStoreTest, NamesThatAreNotUtf8AreLeftOutAndLeftAlone)
{
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (presets().saveUserPreset ("Good"));

    // Written by raw path: no juce::File may hold these names.
    const auto dir = fs::path (presetDir().getFullPathName().toStdString());
    // Each file's contents are its case's description, so a later snapshot would show any change.
    for (const auto& c : HostileNames::all())
        std::ofstream (dir / (c.bytes + ".xml"), std::ios::binary) << c.what;

    const auto before = snapshotRawTree (dir);

    // Only "Good" counts: twelve factory presets plus one.
    EXPECT_EQ (presets().getPresetNames().size(), 13);
    EXPECT_EQ (presets().getPresetNames()[12], "Good");
    EXPECT_EQ (userNames(), juce::StringArray ("Good.xml"));
    EXPECT_EQ (presets().getPresetList().size(), 13u);

    // Nothing done by name reaches them either.
    for (const auto& c : HostileNames::all())
    {
        // Each hostile name is tried in its printable form, and neither apply nor delete may reach
        // the file.
        const auto printable = OutsideText::printable (c.bytes);
        EXPECT_FALSE (presets().applyPreset (printable).has_value()) << c.what;
        EXPECT_FALSE (presets().deleteUserPreset (printable)) << c.what;
    }

    EXPECT_EQ (snapshotRawTree (dir), before);
}

TEST_F (PresetStoreTest, ListedEntriesActOnTheFileTheyWereListedFrom)
{
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    // std::to_string writes six decimals, for example "0.100000", hence the 1e-4 tolerance below.
    const auto preset = [] (float mix)
    { return "<R><PARAMS><PARAM id=\"mix\" value=\"" + std::to_string (mix) + "\"/></PARAMS></R>"; };

    // Pairs that one name-based lookup would mix up: a file copied in
    // beside the one saving its shown name writes, and names that differ
    // only in the white space around them.
    const std::pair<const char*, float> files[] = {
        { "Lead: Dub.xml", 0.1f }, { "Lead_ Dub.xml", 0.2f }, { " Dub.xml", 0.3f },
        { "Dub.xml", 0.4f },       { "Dub .xml", 0.5f },      { "Init.xml", 0.6f },
    };
    for (const auto& [name, mix] : files)
        writeBytes (presetFile (name), preset (mix));

    // The entry is found by its shown name and by whether it is a user file. A default entry is
    // returned, and the test marked failed, when none matches.
    const auto entryFor = [this] (const juce::String& name, bool userFile)
    {
        for (const auto& entry : presets().getPresetList())
            if (entry.name == name && entry.isUserFile() == userFile)
                return entry;
        ADD_FAILURE() << name;
        return PresetManager::ListedPreset {};
    };

    for (const auto& [name, mix] : files)
    {
        // The shown name is the file name without ".xml", spaces kept. For example, " Dub.xml" is
        // shown as " Dub".
        const auto shown = juce::String (name).dropLastCharacters (4);
        SCOPED_TRACE (shown);
        // The entry loads the file it was listed from. "Lead: Dub" loads 0.1 from "Lead: Dub.xml",
        // not 0.2 from the "Lead_ Dub.xml" that saving that name would write.
        const auto applied = presets().applyListedPreset (entryFor (shown, true));
        EXPECT_EQ (applied.file, presetFile (name));
        EXPECT_NEAR (plainValue (*processor, ParamIDs::mix), mix, 1.0e-4f);
    }

    // The factory entry of a name that has a user file loads that file.
    presets().applyListedPreset (entryFor ("Init", false));
    EXPECT_NEAR (plainValue (*processor, ParamIDs::mix), 0.6f, 1.0e-4f);
    // A factory entry with no user file behind it deletes nothing.
    EXPECT_FALSE (presets().deleteListedPreset (entryFor ("Tape Echo", false)));

    // Deleting an entry deletes its own file and no other.
    for (const auto* shown : { "Lead: Dub", " Dub", "Dub " })
    {
        const auto entry = entryFor (shown, true);
        const auto before = userNames();
        ASSERT_TRUE (presets().deleteListedPreset (entry)) << shown;
        EXPECT_FALSE (entry.file.exists()) << shown;
        EXPECT_EQ (userNames().size(), before.size() - 1) << shown;
        // A second delete of the same entry fails because its file is gone.
        EXPECT_FALSE (presets().deleteListedPreset (entry)) << "gone already";
    }

    // The factory Init entry deletes the user Init.xml, leaving only the two files that were never
    // touched.
    EXPECT_TRUE (presets().deleteListedPreset (entryFor ("Init", false)));
    EXPECT_EQ (userNames(), juce::StringArray ("Dub.xml", "Lead_ Dub.xml"));
}

TEST_F (PresetStoreTest, AFailedSaveSaysWhy)
{
    // The folder's place is taken by a file: nothing can be written there
    // (permissions would not do, since tests may run as root).
    ASSERT_TRUE (presetDir().getParentDirectory().createDirectory().wasOk());
    // A regular file now stands where the folder should be.
    writeBytes (presetDir(), "not a folder");

    const auto result = presets().trySaveUserPreset ("Mine");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Not a directory");
    EXPECT_FALSE (presets().saveUserPreset ("Mine"));
    // The failed save left that file's bytes as they were.
    EXPECT_EQ (readBytes (presetDir()), "not a folder");

    presetDir().deleteFile();
    // Creating the folder "Taken.xml" also recreates the preset folder, so the later save of
    // "Mine" can succeed.
    ASSERT_TRUE (presetFile ("Taken.xml").createDirectory().wasOk());
    EXPECT_EQ (presets().trySaveUserPreset ("Taken").getErrorMessage(), "a folder has that name");
    EXPECT_TRUE (presets().trySaveUserPreset ("Mine").wasOk());
}
