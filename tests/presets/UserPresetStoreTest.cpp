/*
 * Tests how PresetManager saves user presets as XML files in a per-user folder, names and deletes
 * them, and loads them back, including damaged or hostile files. The PresetStoreTest fixture
 * points HOME at a scratch folder before it builds a processor, so every save, listing and delete
 * happens under that folder, and presetDir names the same place the store uses. snapshotTree and
 * differences record every path and byte below the scratch home, so a test can require that a call
 * wrote exactly one file or nothing at all. HostEventRecorder, attached after a test's own setup
 * writes, lists which parameters a load began gestures for and in what order. StubProcessor gives
 * a PresetManager parameter layouts unlike the plugin's, and FileSizeLimit and chmod simulate a
 * full disk and a read-only folder.
 */
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "presets/HostEventRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Returns the whole file as raw bytes. If the file cannot be opened, the two iterators compare
// equal at once and the result is an empty string.
std::string readBytes (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Any existing file is truncated. An ASSERT inside a void helper only returns from this helper, so
// a caller carries on after a failed write unless it checks for failures itself.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    ASSERT_TRUE (out.good()) << file.getFullPathName();
}

/** Every entry below a folder, by path, with each file's bytes: two equal
    snapshots mean nothing in there was written, replaced or deleted. */
using TreeSnapshot = std::map<std::string, std::string>;

// The root must exist, because recursive_directory_iterator throws on a missing folder. Each
// folder is stored with a placeholder instead of bytes, so a folder that is added or removed also
// counts as a difference.
TreeSnapshot snapshotTree (const juce::File& root)
{
    TreeSnapshot tree;
    for (const auto& entry : fs::recursive_directory_iterator (root.getFullPathName().toStdString()))
    {
        const auto path = entry.path().string();
        tree[path] = entry.is_directory() ? std::string ("<dir>") : readBytes (juce::File (path));
    }
    return tree;
}

// Removed or changed paths are listed first, in before's sorted order, and new paths follow. A
// save that creates one file therefore yields a one-element vector holding that file's full path.
std::vector<std::string> differences (const TreeSnapshot& before, const TreeSnapshot& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : before)
        if (auto found = after.find (path); found == after.end() || found->second != bytes)
            changed.push_back (path);
    for (const auto& [path, bytes] : after)
        if (before.count (path) == 0)
            changed.push_back (path);
    return changed;
}

// The raw atomic holds the plain, denormalised value. Comparing these values checks what the DSP
// would see, not the 0 to 1 value the host sees.
float plainValue (MorvaneEchoAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

std::map<juce::String, float> plainValues (MorvaneEchoAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto* id : ParamIDs::hostOrder)
        values[id] = plainValue (processor, id);
    return values;
}

// Draws one value in [0, 1) per parameter in host order and sets it through the host path. A given
// seed therefore always gives each parameter the same draw.
void setAllNormalised (MorvaneEchoAudioProcessor& processor, juce::Random& random)
{
    for (const auto* id : ParamIDs::hostOrder)
        processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
}

/** A processor with a parameter set of the test's choosing, to see how the
    store copes with parameters it does not know or cannot find. */
class StubProcessor final : public juce::AudioProcessor
{
public:
    // The value tree is built with no undo manager. Passing *this is valid here because the
    // AudioProcessor base is fully constructed before members are initialised.
    explicit StubProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : apvts (*this, nullptr, "PARAMS", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

/** Points the home folder at a scratch folder for the duration of a test, so
    that no test ever reads or writes the real preset folder. JUCE reads HOME
    on every call on Linux; nothing caches it. */
class PresetStoreTest : public ::testing::Test
{
protected:
    // HOME is switched before the processor exists, so the processor's preset manager resolves its
    // folder under the scratch home. A fatal failure here skips the test body.
    void SetUp() override
    {
        scratchHome.emplace ("preset-store");
        ASSERT_TRUE (scratchHome->isInEffect());
        home = scratchHome->getFolder();

        processor = std::make_unique<MorvaneEchoAudioProcessor>();
        // Checks that the store's folder and the fixture's own path agree. Every file path a test
        // builds from presetDir then points where the store actually writes.
        ASSERT_EQ (presets().getUserPresetDir(), presetDir());
    }

    // Tears down in the reverse order of SetUp: the processor is destroyed while HOME still points
    // at the scratch folder, and only then is HOME restored.
    void TearDown() override
    {
        processor.reset();
        scratchHome.reset();
    }

    PresetManager& presets() { return processor->getPresetManager(); }

    // Nothing here creates the folder. Tests that write into it directly create it first, while
    // saveUserPreset creates it when needed.
    juce::File presetDir() const { return home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User"); }

    // Joins the name onto the folder as a plain string, so a name is used as it stands.
    juce::File presetFile (const juce::String& fileName) const
    {
        return juce::File (presetDir().getFullPathName() + "/" + fileName);
    }

    // File names with their extension, in the order getUserPresetFiles returns them.
    juce::StringArray userNames() const
    {
        juce::StringArray names;
        for (const auto& file : processor->getPresetManager().getUserPresetFiles())
            names.add (file.getFileName());
        return names;
    }

    /** Loads `xml` from a file in the preset folder. */
    void loadText (const std::string& xml)
    {
        // writeBytes does not create folders, so the preset folder must exist first. Every call
        // overwrites the same Loaded.xml, replacing the previous case's text.
        ASSERT_TRUE (presetDir().createDirectory().wasOk());
        const auto file = presetFile ("Loaded.xml");
        writeBytes (file, xml);
        presets().loadUserPreset (file);
    }

    // Held in an optional so that SetUp constructs it and TearDown destroys it explicitly,
    // restoring HOME.
    std::optional<TestHelpers::ScopedHome> scratchHome;
    juce::File home;
    std::unique_ptr<MorvaneEchoAudioProcessor> processor;
};

// What a fresh instance writes below its root element. Values are the plain
// values the parameters report (normalised, then converted back), so
// reverbDecay's 0.5 comes back through its skewed range as the float just
// below it; each is written the way JUCE writes a double.
const char* const defaultParamsText = "  <PARAMS>\r\n"
                                      "    <PARAM id=\"delayTime\" value=\"450.0\"/>\r\n"
                                      "    <PARAM id=\"feedback\" value=\"0.3499999940395355\"/>\r\n"
                                      "    <PARAM id=\"delayTone\" value=\"0.699999988079071\"/>\r\n"
                                      "    <PARAM id=\"mix\" value=\"0.3499999940395355\"/>\r\n"
                                      "    <PARAM id=\"width\" value=\"100.0\"/>\r\n"
                                      "    <PARAM id=\"crossfeed\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"chaosAmount\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"chaosMode\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"syncEnabled\" value=\"1.0\"/>\r\n"
                                      "    <PARAM id=\"noteDivision\" value=\"4.0\"/>\r\n"
                                      "    <PARAM id=\"reverbOn\" value=\"1.0\"/>\r\n"
                                      "    <PARAM id=\"reverbOnDry\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"reverbMix\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"reverbDecay\" value=\"0.4999999701976776\"/>\r\n"
                                      "    <PARAM id=\"reverbTone\" value=\"0.0\"/>\r\n"
                                      "    <PARAM id=\"reverbWidth\" value=\"1.0\"/>\r\n"
                                      "    <PARAM id=\"outputTrim\" value=\"0.0\"/>\r\n"
                                      "  </PARAMS>\r\n"
                                      "</MorvaneEchoPreset>\r\n";
} // namespace

//==============================================================================
TEST_F (PresetStoreTest, WritesTheDocumentedTextForTheDefaults)
{
    struct Case
    {
        juce::String name;
        // The expected start tag of the root element, with its CRLF line breaks.
        std::string rootLines;
    };

    // When the tag wraps, version is indented by 19 spaces, the width of the opening tag name plus
    // its '<' and the space after it, so it lines up under name.
    const std::vector<Case> cases {
        { "Defaults", "<MorvaneEchoPreset name=\"Defaults\" version=\"1\">\r\n" },
        // Escaped, and long enough for the attribute list to wrap.
        { "Tom & \"Jerry\" <live> at the old town hall",
          "<MorvaneEchoPreset name=\"Tom &amp; &quot;Jerry&quot; &lt;live&gt; at the old town hall\"\r\n"
          "                   version=\"1\">\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (presets().saveUserPreset (c.name));
        // Characters other than the three path separators are kept in the file name, so the second
        // file is named with its raw ampersand, quotes and angle brackets.
        EXPECT_EQ (readBytes (presetFile (c.name + ".xml")),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + c.rootLines + defaultParamsText);
    }
}

TEST_F (PresetStoreTest, NamesAreTrimmedAndSeparatorsReplaced)
{
    // Leading and trailing whitespace, including tab, CR and LF, is trimmed. Each '/', ':' and '\'
    // becomes one '_', so "x:/\y" gives three underscores.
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
        // Index 12 is the first entry after the twelve factory presets. A count of 13 shows that
        // the previous case's file was removed before this save.
        EXPECT_EQ (presets().getPresetNames()[12], stored);
        EXPECT_EQ (presets().getPresetNames().size(), 13);

        // The delete is given the unsanitised name, so it must apply the same trimming and
        // replacement to find the file.
        EXPECT_TRUE (presets().deleteUserPreset (name));
        EXPECT_FALSE (file.exists());
    }
}

TEST_F (PresetStoreTest, NamesThatSanitiseAlikeShareOneFile)
{
    auto* mix = processor->apvts.getParameter (ParamIDs::mix);

    mix->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (presets().saveUserPreset ("a/b"));
    mix->setValueNotifyingHost (0.75f);
    // "a/b" and "a:b" both sanitise to a_b, so the second save overwrites the first file instead
    // of adding another.
    ASSERT_TRUE (presets().saveUserPreset ("a:b"));

    EXPECT_EQ (userNames(), juce::StringArray ("a_b.xml"));

    // mix is moved away from both saved values first, so reading back 0.75 shows that the load
    // applied the later save.
    mix->setValueNotifyingHost (0.5f);
    presets().loadUserPreset (presetFile ("a_b.xml"));
    EXPECT_NEAR (plainValue (*processor, ParamIDs::mix), 0.75f, 1.0e-6f);
}

TEST_F (PresetStoreTest, AUserInitSitsBesideTheFactoryInit)
{
    ASSERT_TRUE (presets().saveUserPreset ("Init"));
    ASSERT_TRUE (presetFile ("Init.xml").existsAsFile());

    // The same name can appear twice: factory Init at index 0 and the user file at index 12, after
    // the twelve factory entries.
    const auto names = presets().getPresetNames();
    ASSERT_EQ (names.size(), 13);
    EXPECT_EQ (names[0], "Init");
    EXPECT_EQ (names[12], "Init");

    // Deleting by name touches only the user file. The list then drops back to the twelve factory
    // presets.
    EXPECT_TRUE (presets().deleteUserPreset ("Init"));
    EXPECT_FALSE (presetFile ("Init.xml").exists());
    EXPECT_EQ (presets().getPresetNames().size(), 12);

    // The factory preset has no file to delete and is still there.
    EXPECT_FALSE (presets().deleteUserPreset ("Init"));
    // Applying factory index 0 still works after the user file is gone, and it is recorded as the
    // current factory preset.
    presets().applyFactoryPreset (0);
    EXPECT_EQ (presets().currentFactoryIndex, 0);
}

TEST_F (PresetStoreTest, NoNameReachesOutsideThePresetFolder)
{
    // Every case must either save exactly one file directly inside the preset folder under the
    // expected name, or be refused with nothing changed anywhere under the scratch home.
    ASSERT_TRUE (presetDir().createDirectory().wasOk());

    // Where a name that escaped the folder would land: its parents, the home
    // folder and the working directory (where a relative path resolves).
    // Built from full paths: getChildFile() would itself read "~.xml" as a
    // path relative to the working directory of the moment.
    const auto cwd = home.getChildFile ("cwd");
    ASSERT_TRUE (cwd.createDirectory().wasOk());
    auto childOf = [] (const juce::File& folder, const char* name)
    { return juce::File (folder.getFullPathName() + "/" + name); };

    // The decoys exist before any save, so a write that escaped the folder would show up as a
    // changed file and not only as a new one.
    for (const auto& decoy : { childOf (home, "x.xml"),
                               childOf (home, "outside.xml"),
                               childOf (presetDir().getParentDirectory(), "x.xml"),
                               childOf (cwd, "x.xml"),
                               childOf (cwd, "~.xml"),
                               childOf (cwd, "~root.xml") })
        writeBytes (decoy, "decoy");

    // Restores the previous working directory on every exit path, including an early return from a
    // failed ASSERT.
    struct WorkingDirectory
    {
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        ~WorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    } restoreWorkingDirectory;
    // The working directory is moved inside the scratch home, so anything written through a
    // relative path lands where the snapshots can see it.
    ASSERT_TRUE (cwd.setAsCurrentWorkingDirectory());

    std::string fitting, tooLong;
    // "é" is two bytes in UTF-8. 100 of them plus ".xml" stays under the usual 255-byte limit on a
    // file name, while 130 of them goes over it.
    for (int i = 0; i < 100; ++i)
        fitting += "\xc3\xa9"; // 200 bytes, 204 with the extension
    for (int i = 0; i < 130; ++i)
        tooLong += "\xc3\xa9"; // 264 bytes with the extension

    std::string climbing;
    // Ninety "../" groups sanitise to 270 characters of ".._", which with the extension is too
    // long for a file name, so this save is refused on length.
    for (int i = 0; i < 90; ++i)
        climbing += "../";

    const auto absolute = home.getChildFile ("outside").getFullPathName().toStdString();
    auto flattened = absolute;
    // Each '/' becomes '_', including the leading one, which gives the single flat file name the
    // store should produce for an absolute path.
    std::replace (flattened.begin(), flattened.end(), '/', '_');

    struct Case
    {
        std::string name;
        std::optional<std::string> fileName; // none: the save is refused
    };

    // A dot-only name just has ".xml" appended, so ".." becomes the ordinary file "...xml" and not
    // a path to a parent folder. Control bytes and an inner newline are kept; only the outer
    // whitespace is trimmed.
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
        // Built from raw bytes as UTF-8, so multi-byte characters and control bytes reach the
        // store unchanged.
        const auto name = juce::String::fromUTF8 (c.name.data(), static_cast<int> (c.name.size()));
        SCOPED_TRACE (name);
        const auto before = snapshotTree (home);

        // The save must return true exactly in the cases that name a file, and false for the
        // refused ones.
        EXPECT_EQ (presets().saveUserPreset (name), c.fileName.has_value());

        const auto written = differences (before, snapshotTree (home));
        if (c.fileName.has_value())
        {
            // Exactly one path may differ: the expected file directly inside the preset folder.
            // Any decoy rewritten or any extra file fails this check.
            EXPECT_EQ (written,
                       std::vector<std::string> { presetDir().getFullPathName().toStdString() + "/" + *c.fileName });
        }
        else
        {
            EXPECT_TRUE (written.empty());
        }

        // Deleting by the same name must succeed exactly when the save did. Afterwards the tree
        // must match the snapshot taken before the save, decoys included.
        EXPECT_EQ (presets().deleteUserPreset (name), c.fileName.has_value());
        EXPECT_TRUE (differences (before, snapshotTree (home)).empty());
    }
}

namespace
{
/** Makes every write past `bytes` fail, as a full disk would, even for root. */
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored so that going over the limit makes the write fail with an error instead
    // of ending the process. Only the soft limit is lowered.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    // Restores the saved limit and the previous handler, so the limit applies only inside the
    // scope that holds this object.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

/** Whether chmod keeps this process from writing (it does not for root). */
bool permissionsAreEnforced (const juce::File& folder)
{
    // Makes the folder read-only, tries to create a file, then deletes the probe in case it was
    // created and restores mode 0755 whatever happened.
    chmod (folder.getFullPathName().toRawUTF8(), 0555);
    const auto probe = folder.getChildFile ("probe");
    const auto enforced = ! probe.create().wasOk();
    probe.deleteFile();
    chmod (folder.getFullPathName().toRawUTF8(), 0755);
    return enforced;
}
} // namespace

TEST_F (PresetStoreTest, ASaveThatCannotWriteReturnsFalseAndKeepsTheOldFile)
{
    const std::string original = "<MorvaneEchoPreset name=\"Keep\" version=\"1\"/>\r\n";

    // A refused save must return false and leave every path and byte under the scratch home as it
    // was.
    auto expectRefusedWithoutChanges = [&] (const juce::String& name)
    {
        const auto before = snapshotTree (home);
        EXPECT_FALSE (presets().saveUserPreset (name));
        EXPECT_EQ (differences (before, snapshotTree (home)), std::vector<std::string>());
    };

    {
        SCOPED_TRACE ("the folder cannot be created");
        // A plain file named Library blocks creating the preset folder beneath it. It is deleted
        // afterwards so that the later cases can create the folder.
        writeBytes (home.getChildFile ("Library"), "a file where a folder belongs");
        expectRefusedWithoutChanges ("Keep");
        ASSERT_TRUE (home.getChildFile ("Library").deleteFile());
    }

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    // Keep.xml holds known bytes, so the final check shows that none of the failed saves replaced
    // or truncated it.
    writeBytes (presetFile ("Keep.xml"), original);

    {
        SCOPED_TRACE ("the name is too long for the file system");
        // Three hundred characters plus ".xml" is over the file system's name length limit.
        expectRefusedWithoutChanges (juce::String::repeatedString ("k", 300));
    }

    {
        SCOPED_TRACE ("the target is a folder");
        // One folder holds a file and one is empty. A save whose target name is a folder must
        // leave either one as it is.
        ASSERT_TRUE (presetFile ("Folder.xml").getChildFile ("inside.txt").create().wasOk());
        ASSERT_TRUE (presetFile ("Empty.xml").createDirectory().wasOk());
        expectRefusedWithoutChanges ("Folder");
        expectRefusedWithoutChanges ("Empty");
    }

    {
        SCOPED_TRACE ("the disk fills up while writing");
        const auto before = snapshotTree (home);
        bool saved = true;
        {
            // 64 bytes is far smaller than a full preset, so the write fails partway. The save
            // must still leave Keep.xml intact and no partial or temporary file behind.
            FileSizeLimit limit (64);
            saved = presets().saveUserPreset ("Keep");
        }
        EXPECT_FALSE (saved);
        EXPECT_EQ (differences (before, snapshotTree (home)), std::vector<std::string>());
    }

    // Skipped where chmod does not stop this process from writing, for example when running as
    // root.
    if (permissionsAreEnforced (presetDir()))
    {
        SCOPED_TRACE ("the folder is read-only");
        chmod (presetDir().getFullPathName().toRawUTF8(), 0555);
        expectRefusedWithoutChanges ("Keep");
        chmod (presetDir().getFullPathName().toRawUTF8(), 0755);
    }

    EXPECT_EQ (readBytes (presetFile ("Keep.xml")), original);
}

TEST_F (PresetStoreTest, LoaderFindsItsListAndReadsEntriesByTheirRules)
{
    struct Case
    {
        const char* label;
        std::string xml;
        // Listed in the expected order of gestures. A repeated ID appears once per entry, and the
        // last value of that ID is the one checked at the end.
        std::vector<std::pair<const char*, float>> applied; // in order; the last value of an ID stays
    };

    using namespace ParamIDs;
    // In the APVTS case feedback ends at 0: value is ignored there, so the entry counts as having
    // no value. A missing or empty value reads as 0 and then clamps, so delayTime goes to 1 and
    // reverbDecay to 0.1.
    const std::vector<Case> cases {
        { "the root's name and attributes do not matter",
          R"(<Other name="Else" version="9"><PARAMS><PARAM id="mix" value="0.25"/></PARAMS></Other>)",
          { { mix, 0.25f } } },
        { "a root that is itself PARAMS holds no list", R"(<PARAMS><PARAM id="mix" value="0.25"/></PARAMS>)", {} },
        { "APVTS entries by parameterID take currentValue, never value",
          R"(<State><APVTS><PARAM parameterID="mix" currentValue="0.25"/><P parameterID="feedback" value="0.5"/></APVTS></State>)",
          { { mix, 0.25f }, { feedback, 0.0f } } },
        { "PARAMS wins over an earlier APVTS",
          R"(<State><APVTS><PARAM id="mix" value="0.9"/></APVTS><PARAMS><PARAM id="feedback" value="0.5"/></PARAMS></State>)",
          { { feedback, 0.5f } } },
        { "only the first PARAMS directly under the root counts",
          R"(<R><X><PARAMS><PARAM id="width" value="10"/></PARAMS></X><PARAMS><PARAM id="mix" value="0.25"/></PARAMS>)"
          R"(<PARAMS><PARAM id="feedback" value="0.5"/></PARAMS></R>)",
          { { mix, 0.25f } } },
        { "id beats parameterID, value beats currentValue, element names are free",
          R"(<R><PARAMS><PARAM id="mix" parameterID="feedback" value="0.25"/><Knob id="delayTone" currentValue="0.125"/>)"
          R"(<PARAM id="width" value="40" currentValue="60"/></PARAMS></R>)",
          { { mix, 0.25f }, { delayTone, 0.125f }, { width, 40.0f } } },
        { "an id without a value sets 0, clamped",
          R"(<R><PARAMS><PARAM id="delayTime"/><PARAM id="outputTrim"/><PARAM id="reverbDecay"/><PARAM parameterID="mix"/></PARAMS></R>)",
          { { delayTime, 1.0f }, { outputTrim, 0.0f }, { reverbDecay, 0.1f }, { mix, 0.0f } } },
        { "entries without a usable, known ID are skipped",
          R"(<R><PARAMS><PARAM value="0.5"/><PARAM id="" value="0.5"/><PARAM id="" parameterID="feedback" value="0.5"/>)"
          R"(<PARAM parameterID="" currentValue="0.5"/><PARAM id="Mix" value="0.5"/><PARAM id="unknown" value="0.5"/>)"
          R"(<PARAM id="width" value="20"/></PARAMS></R>)",
          { { width, 20.0f } } },
        { "text that is not a number reads as 0; infinities clamp",
          R"(<R><PARAMS><PARAM id="delayTime" value="abc"/><PARAM id="mix" value="0.5abc"/><PARAM id="width" value="nan"/>)"
          R"(<PARAM id="feedback" value="inf"/><PARAM id="outputTrim" value="-inf"/><PARAM id="crossfeed" value="1e400"/>)"
          R"(<PARAM id="delayTone" value=" 0.25"/><PARAM id="reverbDecay" value=""/></PARAMS></R>)",
          { { delayTime, 1.0f },
            { mix, 0.5f },
            { width, 0.0f },
            { feedback, 0.95f },
            { outputTrim, -12.0f },
            { crossfeed, 100.0f },
            { delayTone, 0.25f },
            { reverbDecay, 0.1f } } },
        { "an exponent too long for an int reads as 0 like other text that is not a number; one that fits is a size",
          R"(<R><PARAMS><PARAM id="mix" value="0.5E99999999999"/><PARAM id="width" value="1e2147483648"/>)"
          R"(<PARAM id="feedback" value="1e2147483647"/></PARAMS></R>)",
          { { mix, 0.0f }, { width, 0.0f }, { feedback, 0.95f } } },
        { "values out of range clamp; a repeated ID applies twice, the later value winning",
          R"(<R><PARAMS><PARAM id="width" value="150"/><PARAM id="chaosMode" value="7"/><PARAM id="noteDivision" value="-3"/>)"
          R"(<PARAM id="mix" value="0.1"/><PARAM id="mix" value="0.75"/></PARAMS></R>)",
          { { width, 100.0f }, { chaosMode, 1.0f }, { noteDivision, 0.0f }, { mix, 0.1f }, { mix, 0.75f } } },
        { "references are decoded",
          R"(<R name="A &amp; B"><PARAMS><PARAM id="m&#105;x" value="0.2&#x35;"/></PARAMS></R>)",
          { { mix, 0.25f } } },
        { "a byte-order mark and a declaration are fine",
          "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          R"(<R><PARAMS><PARAM id="mix" value="0.25"/></PARAMS></R>)",
          { { mix, 0.25f } } },
        // A lead byte followed by bytes that cannot continue it passes JUCE's
        // own UTF-8 check, and a string holding it overruns its copies.
        { "text that is not UTF-8 reads as Windows-1252, bad continuation bytes included",
          "<?xml version=\"1.0\"?>\n<R name=\"caf\xE9 \xF0\xF0\xF0\xF0\xF0\">"
          R"(<PARAMS><PARAM id="mix" value="0.25"/></PARAMS></R>)",
          { { mix, 0.25f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Every parameter starts at the same non-default normalised 0.6, so any change the load
        // makes beyond the listed entries shows up.
        for (const auto* id : ParamIDs::hostOrder)
            processor->apvts.getParameter (id)->setValueNotifyingHost (0.6f);

        // Expected values start as the current ones with only the listed IDs overwritten. One
        // gesture is expected per listed entry, in order.
        auto expected = plainValues (*processor);
        std::vector<juce::String> expectedGestures;
        for (const auto& [id, value] : c.applied)
        {
            expected[id] = value;
            expectedGestures.push_back (id);
        }

        // Attached after the setup writes, so the recorder sees only the gestures that the load
        // itself begins.
        HostEventRecorder recorder (*processor);
        loadText (c.xml);

        EXPECT_EQ (recorder.gesturesBegun(), expectedGestures);
        EXPECT_EQ (recorder.gesturesEnded(), static_cast<int> (expectedGestures.size()));

        // The tolerance allows for the float round trip through each parameter's normalised range.
        for (const auto& [id, value] : plainValues (*processor))
            EXPECT_NEAR (value, expected[id], 1.0e-4f) << id;
    }
}

TEST_F (PresetStoreTest, TheFuzzersExponentFindingLoadsItsOtherValues)
{
    // A damaged file whose "feed" entry, unknown anyway, holds a number with
    // an exponent that overflowed JUCE's reader. The delay time still loads.
    const auto finding = juce::File (MORVANE_FUZZ_CORPUS_DIR).getChildFile ("presets/preset-exponent-overflow.xml");
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (finding.copyFileTo (presetFile ("Finding.xml")));

    for (const auto* id : ParamIDs::hostOrder)
        processor->apvts.getParameter (id)->setValueNotifyingHost (0.6f);
    auto expected = plainValues (*processor);
    // Only delayTime may change, to 452; every other parameter keeps its setup value.
    expected[ParamIDs::delayTime] = 452.0f;

    HostEventRecorder recorder (*processor);
    presets().loadUserPreset (presetFile ("Finding.xml"));

    EXPECT_EQ (recorder.gesturesBegun(), std::vector<juce::String> { ParamIDs::delayTime });
    for (const auto& [id, value] : plainValues (*processor))
        EXPECT_NEAR (value, expected[id], 1.0e-4f) << id;
}

TEST_F (PresetStoreTest, BadFilesLoadAsNothing)
{
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    // Saved from the defaults, so halving it gives a real preset cut off in the middle.
    ASSERT_TRUE (presets().saveUserPreset ("Valid"));
    const auto valid = readBytes (presetFile ("Valid.xml"));

    // Every document that starts this way carries a valid mix entry before the damage, so applying
    // any part of a broken document would move mix and show.
    const std::string mixOnly = R"(<R><PARAMS><PARAM id="mix" value="0.9"/></PARAMS>)";

    std::string junk (64 * 1024, '\0');
    // A fixed seed makes the junk the same on every run.
    juce::Random random (42);
    for (auto& byte : junk)
        byte = static_cast<char> (random.nextInt (256));

    std::string deep = mixOnly;
    // The 100,000 levels of nesting are balanced, so the depth alone is what makes this case bad.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "</R>";

    struct Case
    {
        const char* label;
        std::optional<std::string> content; // none: no file at all
    };

    const std::vector<Case> cases {
        { "a missing file", std::nullopt },
        { "an empty file", "" },
        { "only a byte-order mark", "\xEF\xBB\xBF" },
        { "binary junk", junk },
        { "a truncated preset", valid.substr (0, valid.size() / 2) },
        { "unbalanced tags", R"(<R><PARAMS><PARAM id="mix" value="0.9"></PARAMS></R>)" },
        { "unquoted attributes", R"(<R><PARAMS><PARAM id=mix value=0.9/></PARAMS></R>)" },
        { "several megabytes", mixOnly + std::string (4 * 1024 * 1024, ' ') + "</R>" },
        { "deeply nested elements", deep },
        // JUCE's parser loops for ever on this one.
        { "a processing instruction between elements and text", mixOnly + "<?pi?>text</R>" },
        // JUCE's parser expands this one until the stack runs out.
        { "an entity that expands into itself", R"(<!DOCTYPE R [<!ENTITY e "&&e;">]>)" + mixOnly + "&e;</R>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = presetFile ("Bad.xml");
        // Removed before each case, so the missing-file case really has no file and the other
        // cases start fresh.
        file.deleteFile();
        if (c.content.has_value())
            writeBytes (file, *c.content);

        for (const auto* id : ParamIDs::hostOrder)
            processor->apvts.getParameter (id)->setValueNotifyingHost (0.4f);
        const auto before = plainValues (*processor);

        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (file);

        // A bad file must neither begin any gesture nor change any value.
        EXPECT_TRUE (recorder.gesturesBegun().empty());
        EXPECT_EQ (plainValues (*processor), before);
    }

    {
        SCOPED_TRACE ("a folder named like a preset");
        ASSERT_TRUE (presetFile ("Folder.xml").createDirectory().wasOk());
        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (presetFile ("Folder.xml"));
        EXPECT_TRUE (recorder.gesturesBegun().empty());
    }
}

TEST_F (PresetStoreTest, FilesAreSortedButNamesFollowTheFolderScan)
{
    // Until something creates the folder it does not exist, the user list is empty, and the names
    // hold only the twelve factory presets.
    EXPECT_EQ (presets().getPresetNames().size(), 12);
    EXPECT_TRUE (presets().getUserPresetFiles().isEmpty());
    EXPECT_FALSE (presetDir().exists());

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    // "notes.txt", the extension-less "xml" and the folder "Sub.xml" are not presets, which leaves
    // five files.
    for (const auto* name : { "beta.xml", "Alpha.xml", "Gamma.xml", "alpha2.xml", "delta.xml", "notes.txt", "xml" })
        writeBytes (presetFile (name), "<R/>");
    ASSERT_TRUE (presetFile ("Sub.xml").getChildFile ("Inner.xml").create().wasOk());

    // The file list is sorted without regard to case, so "Alpha" comes before "alpha2" and "Gamma"
    // comes last.
    EXPECT_EQ (userNames(), juce::StringArray ({ "Alpha.xml", "alpha2.xml", "beta.xml", "delta.xml", "Gamma.xml" }));

    juce::StringArray scanOrder;
    // directory_iterator order is unspecified. Building the expected names the same way matches
    // whatever order the store's own scan sees, and stem drops ".xml".
    for (const auto& entry : fs::directory_iterator (presetDir().getFullPathName().toStdString()))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            scanOrder.add (entry.path().stem().string());

    const auto names = presets().getPresetNames();
    ASSERT_EQ (names.size(), 17);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (names[i], presets().getFactoryPresets()[static_cast<size_t> (i)].name);

    // Compares the five user entries that follow the twelve factory names.
    EXPECT_EQ (juce::StringArray (names.strings.begin() + 12, 5), scanOrder);
}

TEST_F (PresetStoreTest, DeleteRemovesOnlyAnExistingUserFile)
{
    // Before the folder exists, neither a factory name nor an unknown name can be deleted.
    EXPECT_FALSE (presets().deleteUserPreset ("Init"));
    EXPECT_FALSE (presets().deleteUserPreset ("Mine"));

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (presets().saveUserPreset ("Mine"));
    // ':' is allowed in a file name here, so this file really exists under a name that no
    // sanitised preset name can produce.
    writeBytes (presetFile ("a:b.xml"), "<R/>");
    ASSERT_TRUE (presetFile ("Folder.xml").getChildFile ("inside.xml").create().wasOk());

    const std::vector<std::pair<juce::String, bool>> namesAndResults {
        { "Init", false }, // a factory preset has no file
        { "Missing", false }, { "Folder", false }, // a folder is not a preset
        { "a:b", false }, // the delete looks for a_b.xml
        { "  Mine  ", true }, { "Mine", false }, // already gone
    };

    for (const auto& [name, result] : namesAndResults)
        EXPECT_EQ (presets().deleteUserPreset (name), result) << name;

    EXPECT_FALSE (presetFile ("Mine.xml").exists());
    EXPECT_TRUE (presetFile ("a:b.xml").existsAsFile());
    EXPECT_TRUE (presetFile ("Folder.xml").getChildFile ("inside.xml").existsAsFile());
}

TEST_F (PresetStoreTest, RoundTripRestoresEveryPlainValueExactly)
{
    // A factory preset is applied first, so the final check shows that user saves and loads leave
    // currentFactoryIndex unchanged.
    presets().applyFactoryPreset (3);

    // The order in which a saved file lists the parameters; reverbOnDry sits right after reverbOn.
    // Gestures during the load follow the file in this order.
    std::vector<juce::String> fileOrder;
    for (const auto* id : { ParamIDs::delayTime,
                            ParamIDs::feedback,
                            ParamIDs::delayTone,
                            ParamIDs::mix,
                            ParamIDs::width,
                            ParamIDs::crossfeed,
                            ParamIDs::chaosAmount,
                            ParamIDs::chaosMode,
                            ParamIDs::syncEnabled,
                            ParamIDs::noteDivision,
                            ParamIDs::reverbOn,
                            ParamIDs::reverbOnDry,
                            ParamIDs::reverbMix,
                            ParamIDs::reverbDecay,
                            ParamIDs::reverbTone,
                            ParamIDs::reverbWidth,
                            ParamIDs::outputTrim })
        fileOrder.push_back (id);

    for (int seed = 1; seed <= 25; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        // The same Random carries on to the second draw, so the values set before loading differ
        // from the saved ones. ASSERT_NE makes sure the load has something to restore.
        setAllNormalised (*processor, random);
        const auto saved = plainValues (*processor);
        ASSERT_TRUE (presets().saveUserPreset ("Round trip"));

        setAllNormalised (*processor, random);
        ASSERT_NE (plainValues (*processor), saved);

        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (presetFile ("Round trip.xml"));

        // The check is exact equality, so the text written for each value must give back the very
        // same float.
        EXPECT_EQ (plainValues (*processor), saved);
        EXPECT_EQ (recorder.gesturesBegun(), fileOrder);
        // One gesture is ended per parameter, seventeen in all.
        EXPECT_EQ (recorder.gesturesEnded(), 17);
    }

    EXPECT_EQ (presets().currentFactoryIndex, 3);
}

TEST_F (PresetStoreTest, ParametersTheStateLacksAreSkipped)
{
    auto layoutOf = [] (std::vector<juce::String> ids)
    {
        // Each ID becomes a 0 to 1 float with default 0.5 and version hint 0, independent of the
        // plugin's real ranges.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto& id : ids)
            layout.add (
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, id, 0.0f, 1.0f, 0.5f));
        return layout;
    };

    StubProcessor partial (layoutOf ({ ParamIDs::mix, "volume" }));
    PresetManager manager (partial.apvts);
    // Factory preset 0 sets mix to 0.35 and skips its other entries, which this layout lacks.
    // volume is left as it is.
    manager.applyFactoryPreset (0);
    EXPECT_EQ (manager.currentFactoryIndex, 0);
    EXPECT_NEAR (partial.apvts.getRawParameterValue (ParamIDs::mix)->load(), 0.35f, 1.0e-6f);

    // The save writes only the known parameters the state holds: mix, but not volume.
    ASSERT_TRUE (manager.saveUserPreset ("Partial"));
    const auto xml = juce::XmlDocument::parse (presetFile ("Partial.xml"));
    ASSERT_NE (xml, nullptr);
    const auto* list = xml->getChildByName ("PARAMS");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 1);
    EXPECT_EQ (list->getChildElement (0)->getStringAttribute ("id"), ParamIDs::mix);

    StubProcessor unrelated (layoutOf ({ "volume" }));
    // With none of its parameters present, applying a factory preset counts as not applied and
    // leaves the index at -1.
    PresetManager nothingToSet (unrelated.apvts);
    nothingToSet.applyFactoryPreset (0);
    EXPECT_EQ (nothingToSet.currentFactoryIndex, -1);
}
