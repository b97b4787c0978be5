// What the tool refuses, and that a refusal writes nothing: bad options and
// files, arguments and a working directory that are not UTF-8, preset files
// named outside UTF-8, and input headers it cannot play.

#include "RenderToolFixture.h"
#include "TestPaths.h"

#include "HostileNames.h"
#include "core/text/OutsideText.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace RenderToolTesting;

/** The tool as main() runs it: the arguments as raw bytes, through the
    conversion the program applies to its command line. */
Outcome runProgram (const std::vector<std::string>& args)
{
    // argv[0] is the program name, as main receives it. The pointers refer to the strings in
    // `args`, which outlive the call.
    std::vector<const char*> argv { "morvane-render" };
    for (const auto& arg : args)
        argv.push_back (arg.c_str());

    std::ostringstream out, err;
    MorvaneRender::Console console { out, err, false };
    // Goes through the argc/argv form of run, so bytes that no juce::String can hold reach the
    // tool's own conversion of its command line.
    const int code = MorvaneRender::run (static_cast<int> (argv.size()), argv.data(), console);
    return { code, out.str(), err.str() };
}

/** The names that are not UTF-8, with `shown`, how the tool writes their
    bad bytes. */
struct HostileName
{
    const char* what;
    std::string bytes;
    std::string shown;
};

std::vector<HostileName> hostileNames()
{
    std::vector<HostileName> names;
    for (const auto& name : HostileNames::all())
        names.push_back ({ name.what, name.bytes, OutsideText::printable (name.bytes).toStdString() });
    return names;
}

/** Files and folders under names that no juce::String may hold, made and
    removed with plain system calls, since JUCE's own folder scans would
    read the names unchecked. They go when this does, which must be before
    anything JUCE scans or deletes their folder. */
class RawEntries
{
public:
    RawEntries() = default;

    ~RawEntries()
    {
        // Removed in reverse order of creation, so a folder's contents go before the folder
        // itself: rmdir for folders, unlink for files, and each removal must succeed.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            EXPECT_EQ (it->second ? rmdir (it->first.c_str()) : unlink (it->first.c_str()), 0) << it->first;
    }

    bool addFile (const std::string& path)
    {
        // O_EXCL makes the open fail if the entry already exists, so only entries this object
        // created are recorded and later removed.
        const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        close (fd);
        made.emplace_back (path, false);
        return true;
    }

    bool addFolder (const std::string& path)
    {
        if (mkdir (path.c_str(), 0755) != 0)
            return false;
        made.emplace_back (path, true);
        return true;
    }

private:
    // Each entry made, with true for a folder, in order of creation.
    std::vector<std::pair<std::string, bool>> made; // (path, is a folder)

    JUCE_DECLARE_NON_COPYABLE (RawEntries)
};

/** Moves into a folder by its raw path and back out when it goes. */
class ScopedWorkingDirectory
{
public:
    // Opens the current folder as a descriptor before changing folder, so it can return even if
    // that folder's name is not UTF-8. `previous` is declared before `entered`, so it is
    // initialised first, as `entered` needs.
    explicit ScopedWorkingDirectory (const std::string& path)
        : previous (open (".", O_RDONLY | O_DIRECTORY)), entered (previous >= 0 && chdir (path.c_str()) == 0)
    {
    }

    ~ScopedWorkingDirectory()
    {
        // Returns through the descriptor rather than by name, then releases it. If chdir failed,
        // the fchdir simply stays where it already was.
        if (previous >= 0)
        {
            EXPECT_EQ (fchdir (previous), 0);
            close (previous);
        }
    }

    // False if the current folder could not be opened or the chdir failed; callers must check this
    // before relying on the change.
    bool isInEffect() const noexcept { return entered; }

private:
    int previous;
    bool entered;

    JUCE_DECLARE_NON_COPYABLE (ScopedWorkingDirectory)
};

/** A file's bytes, laid down by hand: the headers a writer would never
    make, which is the point. */
struct Bytes
{
    std::string data;

    // Appends exactly four bytes of the tag, with no terminator.
    Bytes& tag (const char* fourCC)
    {
        data.append (fourCC, 4);
        return *this;
    }

    // Writes `size` bytes, low byte first, and drops any higher bits; for example little (0x1234,
    // 2) appends 0x34 then 0x12.
    Bytes& little (std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            data.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        return *this;
    }

    // The same as little, but with the high byte first, as AIFF stores its numbers.
    Bytes& big (std::uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            data.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        return *this;
    }

    Bytes& zeros (size_t count)
    {
        data.append (count, '\0');
        return *this;
    }

    bool writeTo (const juce::File& file) const { return file.replaceWithData (data.data(), data.size()); }
};

/** 16-bit mono WAV with `frames` silent samples whose header says
    `sampleRate` and a data chunk of `declaredBytes`. */
Bytes wavFile (std::uint32_t sampleRate, int frames, std::uint32_t declaredBytes)
{
    Bytes file;
    // The RIFF size is 36 + declaredBytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
    // chunk header. Only four bytes are written, so 0xfffffffe + 36 keeps just its low 32 bits,
    // 34.
    file.tag ("RIFF").little (36 + static_cast<std::uint64_t> (declaredBytes), 4).tag ("WAVE");
    // A 16-byte fmt chunk with format 1 (integer PCM) and one channel.
    file.tag ("fmt ").little (16, 4).little (1, 2).little (1, 2).little (sampleRate, 4);
    // Byte rate is sampleRate × 2 (one 16-bit channel), block align is 2, and there are 16 bits
    // per sample.
    file.little (static_cast<std::uint32_t> (sampleRate * 2u), 4).little (2, 2).little (16, 2);
    // The data chunk claims declaredBytes, but only frames × 2 bytes of silence follow it.
    file.tag ("data").little (declaredBytes, 4).zeros (static_cast<size_t> (frames) * 2);
    return file;
}

/** A WAVE_FORMAT_EXTENSIBLE header for `numChannels` 16-bit channels whose
    channel mask names one speaker, with a little silence. */
Bytes extensibleWavFile (std::uint16_t numChannels)
{
    // Two bytes per channel; 300 channels gives 600.
    const std::uint32_t blockAlign = 2u * numChannels;
    Bytes file;
    // The RIFF size: 4 for "WAVE", 48 for the fmt chunk with its header, 8 for the data header and
    // 128 bytes of samples.
    file.tag ("RIFF").little (4 + 48 + 8 + 128, 4).tag ("WAVE");
    // A 40-byte fmt chunk with format tag 0xfffe.
    file.tag ("fmt ").little (40, 4).little (0xfffe, 2).little (numChannels, 2).little (44100, 4);
    // The extension size is 22, followed by 16 valid bits per sample.
    file.little (44100 * blockAlign, 4).little (blockAlign, 2).little (16, 2).little (22, 2).little (16, 2);
    // A channel mask of 1, then the 16-byte sub-format identifier.
    file.little (1, 4).little (1, 4).little (0x00100000, 4).little (0xaa000080, 4).little (0x719b3800, 4);
    file.tag ("data").little (128, 4).zeros (128);
    return file;
}

/** 16-bit mono RF64 with 64 samples whose data chunk claims `declaredBytes`. */
Bytes rf64File (std::uint64_t declaredBytes)
{
    Bytes file;
    // The RIFF size is 0xffffffff, which leaves the real sizes to the ds64 chunk.
    file.tag ("RF64").little (0xffffffff, 4).tag ("WAVE");
    // The 28-byte ds64 chunk: a 64-bit RIFF size of declaredBytes + 36, the 64-bit data size, and
    // a sample count of declaredBytes / 2 for 16-bit mono, followed by a table length of 0.
    file.tag ("ds64").little (28, 4).little (declaredBytes + 36, 8).little (declaredBytes, 8);
    file.little (declaredBytes / 2, 8).little (0, 4);
    file.tag ("fmt ").little (16, 4).little (1, 2).little (1, 2).little (44100, 4).little (88200, 4);
    file.little (2, 2).little (16, 2);
    // The data chunk's own size is 0xffffffff, deferring to ds64, and only 128 bytes (64 samples)
    // actually follow.
    file.tag ("data").little (0xffffffff, 4).zeros (128);
    return file;
}

/** Mono AIFF at 44.1 kHz with 128 bytes of samples whose header declares
    `declaredFrames` of `bits` each. */
Bytes aiffFile (std::uint32_t declaredFrames, std::uint16_t bits = 16)
{
    Bytes file;
    // The FORM size: 4 for "AIFF", 26 for the COMM chunk with its header, 16 for the SSND header
    // with its offset and block size, and 128 bytes of samples.
    file.tag ("FORM").big (4 + 26 + 16 + 128, 4).tag ("AIFF");
    // An 18-byte COMM chunk: one channel, the declared frame count, then the bits per sample.
    file.tag ("COMM").big (18, 4).big (1, 2).big (declaredFrames, 4).big (bits, 2);
    file.big (0x400e, 2).big (0xac44000000000000ull, 8); // 44100 as an 80-bit float
    // SSND with an offset and block size of 0, followed by 128 bytes of silence.
    file.tag ("SSND").big (8 + 128, 4).big (0, 4).big (0, 4).zeros (128);
    return file;
}

/** One of the render input fuzzer's seeds, as it is on disk. */
Bytes fuzzSeed (const char* name)
{
    // If the seed file cannot be read, the test fails and an empty Bytes is returned.
    const auto file = TestPaths::fuzzCorpusFolder().getChildFile ("render-input").getChildFile (name);
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << name;
    return { std::string (static_cast<const char*> (data.getData()), data.getSize()) };
}

//==============================================================================
TEST_F (RenderTool, RefusalsExitWithTwoOneLineAndWriteNothing)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 3000), 44100.0));
    // Three channels, which the tool refuses.
    ASSERT_TRUE (writeAudio (path ("three.wav"), TestHelpers::noise (3, 3000), 44100.0));
    ASSERT_TRUE (dir.getChildFile ("existing.wav").replaceWithText ("keep me"));
    ASSERT_TRUE (dir.getChildFile ("noise.wav").replaceWithText ("this is not audio"));
    ASSERT_TRUE (dir.getChildFile ("notes.xml").replaceWithText ("<shopping><item>milk</item></shopping>"));
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory().wasOk());
    // A symbolic link to in.wav, for the case whose output is a link to its input.
    ASSERT_EQ (symlink (path ("in.wav").toRawUTF8(), path ("link.wav").toRawUTF8()), 0);

    const auto in = path ("in.wav");
    const auto out = path ("out.wav");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* says;
    };
    // Each case gives one argument list and a fragment of its one error line. For example, in.wav
    // is at 44100 Hz, which the Opus case refuses, and sub/../in.wav resolves to the input itself.
    const Case cases[] = {
        { "missing input", { path ("missing.wav"), out }, "not found" },
        { "input that is not audio", { path ("noise.wav"), out }, "not an audio file" },
        { "three channels", { path ("three.wav"), out }, "mono and stereo" },
        { "unknown output format", { in, path ("out.mp3") }, "unknown output format" },
        { "float into AIFF", { in, path ("out.aiff"), "--format", "float" }, "use --format 24" },
        { "unknown preset", { in, out, "--preset", "No Such Preset" }, "unknown preset" },
        { "preset path that does not exist", { in, out, "--preset", path ("gone.xml") }, "not found" },
        { "file that is not a preset", { in, out, "--preset", path ("notes.xml") }, "not a MorvaneEcho preset" },
        { "unknown parameter", { in, out, "--set", "loudness=3" }, "unknown parameter 'loudness'" },
        { "value that is not a number", { in, out, "--set", "mix=loud" }, "must be a number" },
        { "empty value", { in, out, "--set", "mix=" }, "must be a number" },
        { "value with trailing text", { in, out, "--set", "delayTime=300ms" }, "must be a number" },
        { "NaN value", { in, out, "--set", "feedback=nan" }, "must be a number" },
        { "value whose exponent no int holds", { in, out, "--set", "mix=1e99999999999" }, "must be a number" },
        { "--set without =", { in, out, "--set", "mix" }, "ID=VALUE" },
        { "tempo that is not a number", { in, out, "--bpm", "fast" }, "needs a number" },
        { "tempo of 0", { in, out, "--bpm", "0" }, "--bpm" },
        { "tail that is not a number", { in, out, "--tail", "long" }, "needs a number" },
        { "negative tail", { in, out, "--tail", "-1" }, "--tail" },
        { "block of 0", { in, out, "--block", "0" }, "--block" },
        { "fractional block", { in, out, "--block", "12.5" }, "--block" },
        { "unknown sample format", { in, out, "--format", "20" }, "--format" },
        { "quality above 1", { in, path ("out.ogg"), "--format", "q1.5" }, "--format q" },
        { "quality for a lossless output", { in, out, "--format", "q0.5" }, "use --format float or 24 or 16" },
        { "integer samples for Vorbis", { in, path ("out.ogg"), "--format", "24" }, "use --format qN" },
        { "Opus at 44.1 kHz", { in, path ("out.opus") }, "Opus output needs a sample rate of 8000, 12000" },
        { "option without its value", { in, out, "--preset" }, "--preset" },
        { "unknown option", { in, out, "--loud" }, "unknown option" },
        { "no output", { in }, "input and an output" },
        { "output is the input", { in, in, "--force" }, "is the input" },
        { "output is the input by another path", { in, path ("sub/../in.wav"), "--force" }, "is the input" },
        { "output is a link to the input", { in, path ("link.wav"), "--force" }, "is the input" },
        { "existing output without --force", { in, path ("existing.wav") }, "--force" },
        { "output folder missing", { in, path ("nowhere/out.wav") }, "does not exist" },
        { "batch into a missing folder", { "-o", path ("nowhere"), in }, "output folder" },
        { "batch without inputs", { "-o", path ("sub") }, "at least one input" },
        { "--jobs without -o", { in, out, "--jobs", "2" }, "go with -o" },
        { "--out-format without -o", { in, out, "--out-format", "flac" }, "go with -o" },
        { "no jobs", { "-o", path ("sub"), in, "--jobs", "0" }, "--jobs must be a whole number from 1" },
        { "unknown batch format", { "-o", path ("sub"), in, "--out-format", "mp3" }, "unknown output format 'mp3'" },
        { "negative seed", { in, out, "--seed", "-1" }, "--seed must be a whole number" },
        { "fractional seed", { in, out, "--seed", "1.5" }, "--seed must be a whole number" },
    };

    // Every refusal must leave the folder listing as it was, and must leave existing.wav and
    // in.wav untouched (checked after the loop).
    const auto before = listing();
    const auto inputBytes = dir.getChildFile ("in.wav").loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = runTool (c.args);
        EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
        EXPECT_EQ (result.out, "");
        // rfind at position 0 returning 0 means stderr starts with the error prefix.
        EXPECT_EQ (result.err.rfind ("morvane-render: error: ", 0), 0u) << result.err;
        // Exactly one line on stderr.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
        EXPECT_EQ (listing(), before);
    }

    EXPECT_EQ (dir.getChildFile ("existing.wav").loadFileAsString(), "keep me");
    EXPECT_EQ (dir.getChildFile ("in.wav").loadFileAsString(), inputBytes);
}

TEST_F (RenderTool, ArgumentsThatAreNotUtf8AreRefusedBeforeAnything)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    const auto in = path ("in.wav").toStdString();
    const auto out = path ("out.wav").toStdString();
    const auto before = listing();

    for (const auto& name : hostileNames())
    {
        struct Case
        {
            const char* as;
            std::vector<std::string> args;
            const char* argument; // which one the message names
        };
        // Argument numbers count from 1 after the program name. The input is 1 and the output is
        // 2; with "--preset NAME" the name is argument 4, while "--preset=NAME" is a single
        // argument, 3.
        const Case cases[] = {
            { "input", { name.bytes + ".wav", out }, "argument 1 " },
            { "output", { in, name.bytes + ".wav" }, "argument 2 " },
            { "preset", { in, out, "--preset", name.bytes }, "argument 4 " },
            { "inline preset", { in, out, "--preset=" + name.bytes }, "argument 3 " },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name.what) + " as the " + c.as);
            const auto result = runProgram (c.args);
            EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
            EXPECT_EQ (result.out, "");
            EXPECT_EQ (result.err.rfind (std::string ("morvane-render: error: ") + c.argument, 0), 0u) << result.err;
            // The bad bytes appear in their printable form.
            EXPECT_NE (result.err.find (name.shown), std::string::npos) << result.err;
            EXPECT_NE (result.err.find ("is not valid UTF-8"), std::string::npos) << result.err;
            EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ (listing(), before);
        }
    }

    // Well-formed names beyond ASCII pass unchanged.
    const std::string accented = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8"; // é € 🎸
    ASSERT_TRUE (writeAudio (
        path (juce::String::fromUTF8 (("in-" + accented + ".wav").c_str())), TestHelpers::noise (1, 500), 44100.0));
    // Built as std::string, so the accented bytes reach the tool as raw UTF-8, just as a shell
    // would pass them.
    const auto result = runProgram ({ path ("in-").toStdString() + accented + ".wav",
                                      path ("out-").toStdString() + accented + ".wav",
                                      "--tail",
                                      "0" });
    EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
    EXPECT_TRUE (dir.getChildFile (juce::String::fromUTF8 (("out-" + accented + ".wav").c_str())).existsAsFile());
}

TEST_F (RenderTool, AWorkingDirectoryThatIsNotUtf8IsRefusedWhenARelativePathNeedsIt)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    const auto in = path ("in.wav").toStdString();
    const auto out = path ("out.wav").toStdString();

    for (const auto& name : hostileNames())
    {
        SCOPED_TRACE (name.what);
        // Declared before `inside`, so the working directory is restored before the folder is
        // removed at the end of each pass.
        RawEntries entries;
        // A folder inside the test folder whose name is the hostile bytes.
        ASSERT_TRUE (entries.addFolder (dir.getFullPathName().toStdString() + "/" + name.bytes));
        const ScopedWorkingDirectory inside (dir.getFullPathName().toStdString() + "/" + name.bytes);
        ASSERT_TRUE (inside.isInEffect());

        struct Case
        {
            const char* what;
            std::vector<std::string> args;
            const char* says;
        };
        // Each relative path would need the working directory's name to become a full path, and
        // that name is not UTF-8, so each must be refused. The message names the working directory
        // and shows its bad bytes.
        const Case cases[] = {
            { "relative input", { "in.wav", out }, "input 'in.wav' is relative" },
            { "relative output", { in, "out.wav" }, "output 'out.wav' is relative" },
            { "relative preset file", { in, out, "--preset", "mine.xml" }, "preset file 'mine.xml' is relative" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto result = runProgram (c.args);
            EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
            EXPECT_EQ (result.err.rfind (std::string ("morvane-render: error: ") + c.says, 0), 0u) << result.err;
            EXPECT_NE (result.err.find ("working directory"), std::string::npos) << result.err;
            EXPECT_NE (result.err.find (name.shown), std::string::npos) << result.err;
            // No output is written after any of these refusals.
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        }

        // Full paths need no working directory.
        const auto result = runProgram ({ in, out, "--tail", "0", "--force" });
        EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
        EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile());
        // Removed so the next name's refusal cases can check that out.wav does not exist.
        dir.getChildFile ("out.wav").deleteFile();
    }
}

TEST_F (RenderTool, PresetFilesNamedOutsideUtf8AreLeftOutAndTheRestStillWork)
{
    {
        MorvaneEchoAudioProcessor author;
        TestHelpers::setPlain (author.apvts, ParamIDs::mix, 0.3f);
        ASSERT_TRUE (author.getPresetManager().saveUserPreset ("Good"));
    }
    const auto folder = home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User");
    ASSERT_TRUE (folder.getChildFile ("Good.xml").existsAsFile());

    RawEntries entries;
    // One empty .xml file per hostile name, beside Good.xml; `entries` removes them when the test
    // ends.
    for (const auto& name : hostileNames())
        ASSERT_TRUE (entries.addFile (folder.getFullPathName().toStdString() + "/" + name.bytes + ".xml"));

    const auto listed = runTool ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, MorvaneRender::exitSuccess);
    EXPECT_EQ (listed.err, "");
    // Everything from the "User presets" heading onward. Exactly two line ends, the heading's and
    // Good's, show that the hostile names were left out of the listing.
    const auto userPart = listed.out.substr (listed.out.find ("User presets"));
    EXPECT_EQ (std::count (userPart.begin(), userPart.end(), '\n'), 2) << userPart;
    EXPECT_NE (userPart.find ("\n  Good\n"), std::string::npos) << userPart;

    // The preset beside them is found by name.
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    // Finding Good by name must still work with the unreadable names beside it.
    const auto rendered = runTool ({ path ("in.wav"), path ("out.wav"), "--preset", "Good", "--tail", "0" });
    EXPECT_EQ (rendered.exitCode, MorvaneRender::exitSuccess) << rendered.err;
}

TEST_F (RenderTool, InputsItCannotPlayAreRefusedBeforeAnythingIsSized)
{
    struct Case
    {
        const char* what;
        Bytes file;
        const char* output;
        const char* says; // empty: renders
        const char* tail = "0.01";
    };
    // Sample rates from 1 Hz to 768000 Hz render and any other rate is refused. Headers that claim
    // more data than the file holds render the 64 frames that are actually there. The AIFF tail
    // case needs 3600 s × 768000 Hz, which is 2764800000 frames, and is refused. The RF64 case
    // declares 2^62 bytes and is refused with that number.
    const Case cases[] = {
        { "0 Hz", wavFile (0, 64, 128), "out.wav", "has no valid sample rate" },
        { "1 Hz", wavFile (1, 64, 128), "out.wav", "" },
        { "768 kHz", wavFile (768000, 64, 128), "out.wav", "" },
        { "1.4 MHz",
          wavFile (1400000, 64, 128),
          "out.wav",
          "has a sample rate of 1400000 Hz; only 1 Hz to 768000 Hz are supported" },
        { "600 MHz", wavFile (600000000, 64, 128), "out.wav", "has a sample rate of 600000000 Hz" },
        { "largest int", wavFile (2147483647, 64, 128), "out.wav", "has a sample rate of 2147483647 Hz" },
        { "largest 32-bit rate", wavFile (4294967295u, 64, 128), "out.wav", "has a sample rate of 4294967295 Hz" },
        // A header's sizes count for no more than the file holds.
        { "AIFF frame count near the uint32 limit", aiffFile (0xfffffffb), "out.wav", "" },
        { "data size past the end of the file", wavFile (44100, 64, 0xfffffffe), "out.aiff", "" },
        { "RF64 data size past the end of the file", rf64File ((std::uint64_t { 1 } << 40) - 2), "out.wav", "" },
        { "a tail longer than AIFF holds",
          wavFile (768000, 64, 128),
          "out.aiff",
          "is too long: with the tail, the output would be longer than a 24-bit mono AIFF file can hold",
          "3600" },
        { "RF64 data near the int64 limit",
          rf64File (std::uint64_t { 1 } << 62),
          "out.wav",
          "declares 4611686018427387904 bytes of samples" },
        // Each of these once took JUCE's reader somewhere it should not go.
        { "samples wider than the reader's buffer",
          aiffFile (40, 53223),
          "out.wav",
          "is not an audio file this tool can read" },
        { "channels the channel mask does not name", extensibleWavFile (300), "out.wav", "has 300 channels" },
        { "comments the header does not hold",
          fuzzSeed ("aiff-comments-beyond-the-chunk.aiff"),
          "out.wav",
          "declares 19714 comments that its AIFF header does not hold" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case writes its bytes to the same in.wav, replacing the previous case's file,
        // whatever format the bytes hold.
        ASSERT_TRUE (c.file.writeTo (dir.getChildFile ("in.wav")));
        const auto result = runTool ({ path ("in.wav"), path (c.output), "--tail", c.tail, "--force" });

        if (juce::String (c.says).isEmpty())
        {
            EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
            const auto rendered = readAudio (path (c.output));
            ASSERT_TRUE (rendered.has_value());
            // 64 frames are present (128 bytes of 16-bit mono), plus 0.01 s at the file's rate. At
            // 1 Hz that is 64 + 0 = 64; at 44100 Hz it is 64 + 441 = 505; at 768000 Hz it is 64 +
            // 7680 = 7744.
            EXPECT_EQ (rendered->samples.getNumSamples(), 64 + std::llround (0.01 * rendered->sampleRate));
        }
        else
        {
            EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
            // The error must start by naming the input's full path in quotes, followed by a space.
            EXPECT_EQ (result.err.rfind ("morvane-render: error: input '" + path ("in.wav").toStdString() + "' ", 0),
                       0u)
                << result.err;
            EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
            EXPECT_FALSE (dir.getChildFile (c.output).exists());
        }
        // Removed so each case starts without an output from the one before.
        dir.getChildFile (c.output).deleteFile();
    }
}
} // namespace
