// Files and folders the store cannot use: saves that cannot write keep the
// old file, and damaged, hostile or oversized files load as nothing.

#include "TestPaths.h"
#include "UserPresetStoreFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace PresetStoreTesting;

namespace
{
/** Makes every write past `bytes` fail, as a full disk would, even for root. */
class FileSizeLimit
{
public:
    // Lowers only the soft limit and ignores SIGXFSZ. Without that, a process writing past the
    // limit is killed by the signal; with it ignored, the write fails with an error instead.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    // Restores the limit before the old handler, so the handler is back only once writes can no
    // longer pass the limit.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    // The limits in force before construction, restored on destruction.
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

/** Whether chmod keeps this process from writing (it does not for root). */
bool permissionsAreEnforced (const juce::File& folder)
{
    // Makes the folder read and execute only, tries to create a file in it, then restores 0755.
    // The probe is deleted in case creating it succeeded.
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

    // Compares the whole home tree before and after, so neither a changed file nor a leftover
    // partial or temporary file may appear.
    auto expectRefusedWithoutChanges = [&] (const juce::String& name)
    {
        const auto before = snapshotTree (home);
        EXPECT_FALSE (presets().saveUserPreset (name));
        EXPECT_EQ (differences (before, snapshotTree (home)), std::vector<std::string>());
    };

    {
        SCOPED_TRACE ("the folder cannot be created");
        // A plain file named Library stands where the preset folder's path needs a folder, so the
        // folder cannot be created.
        writeBytes (home.getChildFile ("Library"), "a file where a folder belongs");
        expectRefusedWithoutChanges ("Keep");
        // Removed again so the later cases can create the preset folder.
        ASSERT_TRUE (home.getChildFile ("Library").deleteFile());
    }

    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    // The exact text every later refused save must leave in Keep.xml, byte for byte.
    writeBytes (presetFile ("Keep.xml"), original);

    {
        SCOPED_TRACE ("the name is too long for the file system");
        // A 300-character name is too long for a file name on the file system, so the save must
        // fail.
        expectRefusedWithoutChanges (juce::String::repeatedString ("k", 300));
    }

    {
        SCOPED_TRACE ("the target is a folder");
        // Folder.xml is a folder with a file inside and Empty.xml an empty one; a save must
        // replace neither.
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
            // 64 bytes is far less than a preset file, so the write stops partway. The limit is
            // lifted when this scope closes, before the snapshot is taken.
            FileSizeLimit limit (64);
            saved = presets().saveUserPreset ("Keep");
        }
        EXPECT_FALSE (saved);
        EXPECT_EQ (differences (before, snapshotTree (home)), std::vector<std::string>());
    }

    // Runs only where permissions bind; under root the read-only folder would still accept the
    // save.
    if (permissionsAreEnforced (presetDir()))
    {
        SCOPED_TRACE ("the folder is read-only");
        chmod (presetDir().getFullPathName().toRawUTF8(), 0555);
        expectRefusedWithoutChanges ("Keep");
        chmod (presetDir().getFullPathName().toRawUTF8(), 0755);
    }

    // After every refused save, Keep.xml still holds its original bytes.
    EXPECT_EQ (readBytes (presetFile ("Keep.xml")), original);
}

TEST_F (PresetStoreTest, TheFuzzersExponentFindingLoadsItsOtherValues)
{
    // A damaged file whose "feed" entry, unknown anyway, holds a number with
    // an exponent that overflowed JUCE's reader. The delay time still loads.
    const auto finding = TestPaths::fuzzCorpusFolder().getChildFile ("presets/preset-exponent-overflow.xml");
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (finding.copyFileTo (presetFile ("Finding.xml")));

    // Every parameter at 0.6 normalised gives a known baseline, from which only delayTime, moving
    // to 452, may change.
    for (const auto* id : ParamIDs::hostOrder)
        processor->apvts.getParameter (id)->setValueNotifyingHost (0.6f);
    auto expected = plainValues (*processor);
    expected[ParamIDs::delayTime] = 452.0f;

    HostEventRecorder recorder (*processor);
    presets().loadUserPreset (presetFile ("Finding.xml"));

    // Exactly one gesture, for delayTime, shows the entry with the overflowing exponent applied
    // nothing.
    EXPECT_EQ (recorder.gesturesBegun(), std::vector<juce::String> { ParamIDs::delayTime });
    for (const auto& [id, value] : plainValues (*processor))
        EXPECT_NEAR (value, expected[id], 1.0e-4f) << id;
}

TEST_F (PresetStoreTest, BadFilesLoadAsNothing)
{
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (presets().saveUserPreset ("Valid"));
    const auto valid = readBytes (presetFile ("Valid.xml"));

    // Left unclosed so cases can append to it. It carries a valid mix entry, so a parser that
    // accepted part of a file would show mix moving.
    const std::string mixOnly = R"(<R><PARAMS><PARAM id="mix" value="0.9"/></PARAMS>)";

    // 64 KiB of seeded random bytes, the same on every run.
    std::string junk (64 * 1024, '\0');
    juce::Random random (42);
    for (auto& byte : junk)
        byte = static_cast<char> (random.nextInt (256));

    // Appends 100000 levels of nesting after the mix entry, then closes them all and the root.
    std::string deep = mixOnly;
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
        // Deleted first, so the missing-file case finds no file and the others start from their
        // own bytes.
        const auto file = presetFile ("Bad.xml");
        file.deleteFile();
        if (c.content.has_value())
            writeBytes (file, *c.content);

        // Every parameter is reset to 0.4 normalised before each case, so a change left by an
        // earlier case cannot hide one from this load.
        for (const auto* id : ParamIDs::hostOrder)
            processor->apvts.getParameter (id)->setValueNotifyingHost (0.4f);
        const auto before = plainValues (*processor);

        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (file);

        // No gesture began, so the load touched no parameter in a way the host could see.
        EXPECT_TRUE (recorder.gesturesBegun().empty());
        EXPECT_EQ (plainValues (*processor), before);
    }

    {
        SCOPED_TRACE ("a folder named like a preset");
        // For a folder named like a preset, only the absence of gestures is checked.
        ASSERT_TRUE (presetFile ("Folder.xml").createDirectory().wasOk());
        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (presetFile ("Folder.xml"));
        EXPECT_TRUE (recorder.gesturesBegun().empty());
    }
}
