/*
 * Tests the command-line render tool end to end. Each case calls MorvaneRender::run with string
 * streams as its console, then checks the exit code, the text on each stream and the files left in
 * a scratch folder made fresh for each test. Reference audio comes from processLikeAHost, which
 * drives MorvaneEchoAudioProcessor directly, block by block, so most renders can be compared bit
 * for bit. Inputs are written by JUCE's writers, by the tool's own SoundFileWriter, or byte by
 * byte through Bytes for headers no writer makes. SetUp points HOME at a scratch folder before any
 * processor exists, so presets saved by a test land there and the tool finds them there.
 */
#include "HostileNames.h"
#include "PluginProcessor.h"
#include "RenderJob.h"
#include "TestHelpers.h"
#include "text/OutsideText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// What one call of the tool left behind: its exit code and everything it printed on each stream,
// kept as plain bytes so tests can search and count lines in them.
struct Outcome
{
    int exitCode = -1;
    std::string out, err;
};

// Uses the run overload that takes a juce::StringArray, so the arguments are already juce::String
// and never pass through the tool's check of raw command-line bytes. The false in Console marks
// stderr as not a terminal, which is why a successful render is expected to leave err empty.
Outcome runTool (const juce::StringArray& args)
{
    std::ostringstream out, err;
    MorvaneRender::Console console { out, err, false };
    const int code = MorvaneRender::run (args, console);
    return { code, out.str(), err.str() };
}

/** The tool as main() runs it: the arguments as raw bytes, through the
    conversion the program applies to its command line. */
Outcome runProgram (const std::vector<std::string>& args)
{
    // argv[0] is the program name, so the first real argument is argument 1. The "argument N" that
    // error messages name is counted from here: with input, output and "--preset=" plus a name,
    // the preset is argument 3.
    std::vector<const char*> argv { "morvane-render" };
    for (const auto& arg : args)
        argv.push_back (arg.c_str());

    std::ostringstream out, err;
    MorvaneRender::Console console { out, err, false };
    // The pointers in argv point into the strings of `args`, which live until this function
    // returns, so they stay valid for the whole run.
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

// Pairs each hostile name with its printable form from OutsideText::printable, so a test can
// search stderr for exactly the text the tool prints in place of the bad bytes.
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

    // Removes entries newest first, so a file made inside a folder made earlier goes before that
    // folder, as rmdir needs an empty folder. Each removal must return 0, and a failure is
    // reported with its path.
    ~RawEntries()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            EXPECT_EQ (it->second ? rmdir (it->first.c_str()) : unlink (it->first.c_str()), 0) << it->first;
    }

    bool addFile (const std::string& path)
    {
        // O_EXCL makes open fail when the name already exists, so a path is recorded only when
        // this call created it, and the destructor removes only what this object made.
        const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        close (fd);
        // The false marks a file, so the destructor picks unlink for it rather than rmdir.
        made.emplace_back (path, false);
        return true;
    }

    bool addFolder (const std::string& path)
    {
        // mkdir fails on an existing name, so, as with addFile, nothing it did not create is ever
        // recorded.
        if (mkdir (path.c_str(), 0755) != 0)
            return false;
        made.emplace_back (path, true);
        return true;
    }

private:
    // Kept in order of creation; the destructor walks it backwards.
    std::vector<std::pair<std::string, bool>> made; // (path, is a folder)

    JUCE_DECLARE_NON_COPYABLE (RawEntries)
};

/** Moves into a folder by its raw path and back out when it goes. */
class ScopedWorkingDirectory
{
public:
    // The current folder is opened as a descriptor before chdir, so the destructor can return to
    // it by fchdir without naming it by path. previous is declared before entered, so it is
    // initialised first, as entered reads it. If open fails, chdir is not tried at all, because &&
    // stops at the first false.
    explicit ScopedWorkingDirectory (const std::string& path)
        : previous (open (".", O_RDONLY | O_DIRECTORY)), entered (previous >= 0 && chdir (path.c_str()) == 0)
    {
    }

    ~ScopedWorkingDirectory()
    {
        // Only a descriptor that opened is restored and closed; if chdir failed, fchdir just
        // returns to the folder the process is already in.
        if (previous >= 0)
        {
            EXPECT_EQ (fchdir (previous), 0);
            close (previous);
        }
    }

    // False if the old folder could not be opened or chdir failed; the test asserts it before
    // running anything relative to the new folder.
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
    // The bytes in the order they were appended; no chunk padding or alignment is added, so each
    // builder must count its own sizes.
    std::string data;

    Bytes& tag (const char* fourCC)
    {
        data.append (fourCC, 4);
        return *this;
    }

    // Appends the low `size` bytes of value, least significant first, and drops the rest. little
    // (44100, 4) appends 0x44, 0xAC, 0x00, 0x00, since 44100 is 0xAC44.
    Bytes& little (std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            data.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        return *this;
    }

    // Same bytes, most significant first, as AIFF wants: big (18, 4) appends 00 00 00 12.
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

    // Replaces the whole file with these bytes, so reusing one path from case to case leaves
    // nothing of the previous case.
    bool writeTo (const juce::File& file) const { return file.replaceWithData (data.data(), data.size()); }
};

/** 16-bit mono WAV with `frames` silent samples whose header says
    `sampleRate` and a data chunk of `declaredBytes`. */
Bytes wavFile (std::uint32_t sampleRate, int frames, std::uint32_t declaredBytes)
{
    // The RIFF size counts everything after its own field: 4 for "WAVE", 24 for the fmt chunk (8
    // of header, 16 of body) and 8 for the data header, which makes 36 before the declared data.
    Bytes file;
    file.tag ("RIFF").little (36 + static_cast<std::uint64_t> (declaredBytes), 4).tag ("WAVE");
    // fmt body: size 16, format 1 (integer PCM), one channel, then the sample rate exactly as
    // given, including 0 or rates no player accepts.
    file.tag ("fmt ").little (16, 4).little (1, 2).little (1, 2).little (sampleRate, 4);
    // Byte rate is the rate times 2 bytes per mono frame, worked in 32-bit arithmetic, followed by
    // a block align of 2 and 16 bits per sample.
    file.little (static_cast<std::uint32_t> (sampleRate * 2u), 4).little (2, 2).little (16, 2);
    // The data header states declaredBytes while only frames * 2 bytes follow. wavFile (44100, 64,
    // 0xfffffffe) holds 128 bytes of silence but claims nearly 4 GiB, the case where the tool must
    // size its work by what the file holds.
    file.tag ("data").little (declaredBytes, 4).zeros (static_cast<size_t> (frames) * 2);
    return file;
}

/** A WAVE_FORMAT_EXTENSIBLE header for `numChannels` 16-bit channels whose
    channel mask names one speaker, with a little silence. */
Bytes extensibleWavFile (std::uint16_t numChannels)
{
    // Two bytes per 16-bit sample in every channel, so 300 channels give a block align of 600.
    const std::uint32_t blockAlign = 2u * numChannels;
    Bytes file;
    // RIFF size: 4 for "WAVE", 48 for the fmt chunk (8 of header plus 40 of body), 8 for the data
    // header and 128 bytes of data.
    file.tag ("RIFF").little (4 + 48 + 8 + 128, 4).tag ("WAVE");
    // A 40-byte fmt body with the extensible format tag 0xfffe, the channel count as given and
    // 44.1 kHz.
    file.tag ("fmt ").little (40, 4).little (0xfffe, 2).little (numChannels, 2).little (44100, 4);
    // Byte rate, block align and 16 bits, then 22, the length of the extension that follows: 2
    // bytes of valid bits, 4 of channel mask and 16 of subformat, with 16 valid bits.
    file.little (44100 * blockAlign, 4).little (blockAlign, 2).little (16, 2).little (22, 2).little (16, 2);
    // A channel mask of 1 sets a single speaker bit, so in a 300-channel file 299 channels have no
    // speaker named. The four values after it make up the 16-byte subformat.
    file.little (1, 4).little (1, 4).little (0x00100000, 4).little (0xaa000080, 4).little (0x719b3800, 4);
    // Only 128 bytes of samples; with a block align of 600 for 300 channels that is less than one
    // frame.
    file.tag ("data").little (128, 4).zeros (128);
    return file;
}

/** 16-bit mono RF64 with 64 samples whose data chunk claims `declaredBytes`. */
Bytes rf64File (std::uint64_t declaredBytes)
{
    Bytes file;
    // RF64 writes 0xffffffff in its 32-bit size fields and gives the true sizes in the ds64 chunk
    // that follows.
    file.tag ("RF64").little (0xffffffff, 4).tag ("WAVE");
    // ds64 body of 28 bytes: the RIFF size (8), the data size (8), the sample count (8) and a
    // table length (4). The RIFF size here is the declared data plus 36.
    file.tag ("ds64").little (28, 4).little (declaredBytes + 36, 8).little (declaredBytes, 8);
    // The sample count is declaredBytes / 2, since one 16-bit mono sample is 2 bytes, and the 0
    // leaves the table empty.
    file.little (declaredBytes / 2, 8).little (0, 4);
    // A 16-byte fmt body: integer PCM, mono, 44100 Hz and 88200 bytes per second (44100 times 2).
    file.tag ("fmt ").little (16, 4).little (1, 2).little (1, 2).little (44100, 4).little (88200, 4);
    file.little (2, 2).little (16, 2);
    // The data header defers to ds64 with 0xffffffff, then 128 bytes follow: the 64 real samples,
    // whatever size ds64 claims.
    file.tag ("data").little (0xffffffff, 4).zeros (128);
    return file;
}

/** Mono AIFF at 44.1 kHz with 128 bytes of samples whose header declares
    `declaredFrames` of `bits` each. */
Bytes aiffFile (std::uint32_t declaredFrames, std::uint16_t bits = 16)
{
    Bytes file;
    // FORM size: 4 for "AIFF", 26 for COMM (8 of header, 18 of body), 16 for the SSND header with
    // its offset and block size, and 128 bytes of samples.
    file.tag ("FORM").big (4 + 26 + 16 + 128, 4).tag ("AIFF");
    // COMM body: one channel, the declared frame count and the declared sample width, both as
    // given, so the header may claim far more frames, or far wider samples, than the 128 bytes can
    // hold.
    file.tag ("COMM").big (18, 4).big (1, 2).big (declaredFrames, 4).big (bits, 2);
    file.big (0x400e, 2).big (0xac44000000000000ull, 8); // 44100 as an 80-bit float
    // SSND size counts the 8 bytes of offset and block size, both 0, plus the 128 bytes of silence
    // after them.
    file.tag ("SSND").big (8 + 128, 4).big (0, 4).big (0, 4).zeros (128);
    return file;
}

/** One of the render input fuzzer's seeds, as it is on disk. */
Bytes fuzzSeed (const char* name)
{
    // The seed is read from the fuzz corpus folder under render-input. If it cannot be loaded, the
    // failure is recorded and an empty Bytes comes back, so the case fails rather than stopping
    // the test.
    const auto file = juce::File (MORVANE_FUZZ_CORPUS_DIR).getChildFile ("render-input").getChildFile (name);
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << name;
    return { std::string (static_cast<const char*> (data.getData()), data.getSize()) };
}

// Writes audio with JUCE's own writers, choosing the format by extension; 32 bits are written as
// float, any other width as integers. Returns false if the extension has no format, the file
// cannot be opened or the write fails.
bool writeAudio (const juce::File& file,
                 const juce::AudioBuffer<float>& audio,
                 double sampleRate,
                 int bitsPerSample = 32)
{
    // Deleted first so the new stream writes an empty file rather than after whatever an earlier
    // case left there.
    file.deleteFile();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    // The stream is checked before a writer is asked for, so a folder that cannot be written fails
    // here with false.
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return false;

    // JUCE's writers, not the tool's: inputs made by another implementation.
    // JUCE 8 describes the file with an options object (its positional form
    // is deprecated); JUCE 7 has only the positional form.
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
#if JUCE_MAJOR_VERSION >= 8
    using Options = juce::AudioFormatWriterOptions;
    // The sample format follows the width: 32 gives floating point and 16 or 24 give integers,
    // which is what readAudio later reports through isFloat.
    const auto options = Options {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (audio.getNumChannels())
                             .withBitsPerSample (bitsPerSample)
                             .withSampleFormat (bitsPerSample == 32 ? Options::SampleFormat::floatingPoint
                                                                    : Options::SampleFormat::integral);
    const auto writer = format->createWriterFor (stream, options);
#else
    // The JUCE 7 form takes a raw stream pointer; until a writer exists, `stream` still owns it
    // and deletes it if creation fails.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
#endif
    // The writer is destroyed when this returns, after the samples are written, so the file is
    // complete once the caller goes on to read it.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// What a read-back file holds: every sample as float, plus the rate, width and float flag, so
// tests can check the format the tool chose.
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

// Reads a whole file through JUCE's basic formats; nullopt if no format recognises it or the read
// fails.
std::optional<Audio> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;

    Audio audio;
    // Sized from the reader's own length and channel count, then filled in one read from sample 0.
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    if (! reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true))
        return std::nullopt;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

// Linear search of the factory bank by exact name; the position found is the index
// applyFactoryPreset takes, and -1 means no preset of that name.
int factoryIndex (MorvaneEchoAudioProcessor& p, const juce::String& name)
{
    const auto& bank = p.getPresetManager().getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return static_cast<int> (i);
    return -1;
}

/** What a host would do with the same input: a processor with the matching
    bus layout, the preset and settings applied, the tempo on a play head,
    the input followed by silence, in blocks of `blockSize`. */
juce::AudioBuffer<float> processLikeAHost (const juce::AudioBuffer<float>& input,
                                           double sampleRate,
                                           int blockSize,
                                           const juce::String& factoryPreset,
                                           const Settings& settings,
                                           std::optional<double> bpm,
                                           int tailSamples,
                                           const juce::File& userPreset = {})
{
    // Declared before the processor, so the processor is destroyed first and never outlives the
    // play head it may point to.
    TestHelpers::FixedTempoPlayHead playHead (bpm);
    MorvaneEchoAudioProcessor p;

    // One channel gives a mono layout and any other count stereo, matching the only channel counts
    // the tool accepts.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE (p.setBusesLayout (layout));

    // Order matters: factory preset, then user preset, then each setting, so a setting always
    // overrides the value a preset gave it, as in the case of the settings after a preset.
    if (factoryPreset.isNotEmpty())
    {
        const int index = factoryIndex (p, factoryPreset);
        EXPECT_GE (index, 0) << factoryPreset;
        p.getPresetManager().applyFactoryPreset (index);
    }
    if (userPreset != juce::File())
        p.getPresetManager().loadUserPreset (userPreset);
    for (const auto& [id, value] : settings)
        TestHelpers::setPlain (p.apvts, id, value);
    // With no tempo, no play head is attached at all, rather than one that reports no tempo.
    if (bpm.has_value())
        p.setPlayHead (&playHead);

    // Prepared only after every parameter is set, so processing starts from the final values.
    p.prepareToPlay (sampleRate, blockSize);

    // The input followed by tailSamples of silence: 6000 samples with a 0.25 s tail at 48 kHz
    // gives 6000 + 12000 = 18000.
    juce::AudioBuffer<float> audio (input.getNumChannels(), input.getNumSamples() + tailSamples);
    audio.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        audio.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // processInBlocks works on a copy, in place, one block at a time, and its last block may be
    // shorter: 18000 in blocks of 512 is 35 full blocks and one of 80. The same empty MIDI buffer
    // is passed to every block.
    return TestHelpers::processInBlocks (audio, blockSize, [&] (auto& block) { p.processBlock (block, midi); });
}

/** A scratch folder per test, with the home folder pointed into it so no
    test sees or touches the real user presets. */
class RenderTool : public ::testing::Test
{
protected:
    // The scratch folder gets a UUID name under the test output folder. Then ScopedHome points
    // HOME at a second fresh folder, and home keeps it so tests can find the preset files saved
    // there.
    void SetUp() override
    {
        // A fresh name per test: the tests may run in several processes at once.
        dir = juce::File (MORVANE_TEST_OUTPUT_DIR).getChildFile ("render-tool").getChildFile (juce::Uuid().toString());
        ASSERT_TRUE (TestHelpers::createFolder (dir));
        scratchHome.emplace ("render-tool-home");
        ASSERT_TRUE (scratchHome->isInEffect());
        home = scratchHome->getFolder();
    }

    void TearDown() override
    {
        // HOME is restored and the scratch home removed before the scratch folder is deleted.
        scratchHome.reset();
        dir.deleteRecursively();
    }

    // Full paths, so nothing the tool does depends on the working directory.
    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** Every file in the folder, hidden ones included, with its size and
        modification time: what "nothing written" is checked against. */
    std::map<juce::String, std::pair<juce::int64, juce::int64>> listing() const
    {
        // Recursive, folders included, links not followed, keyed by path relative to the scratch
        // folder. Two listings compare equal only if no entry was added or removed and each size
        // and modification time is unchanged.
        std::map<juce::String, std::pair<juce::int64, juce::int64>> files;
        for (const auto& f :
             dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            files[f.getRelativePathFrom (dir)] = { f.getSize(), f.getLastModificationTime().toMilliseconds() };
        return files;
    }

    // Optional so it can be built in SetUp, after the scratch folder exists, and reset in TearDown
    // before that folder is deleted.
    std::optional<TestHelpers::ScopedHome> scratchHome;
    juce::File dir, home;
};

//==============================================================================
TEST_F (RenderTool, OutputMatchesTheProcessorRunDirectly)
{
    // One render compared against the processor run directly; tailSeconds becomes samples by
    // llround of seconds times the rate.
    struct Case
    {
        const char* what;
        int numChannels;
        double sampleRate;
        int blockSize;
        const char* preset;
        Settings settings;
        std::optional<double> bpm;
        double tailSeconds;
    };

    // None of these runs chaos, whose walk is seeded randomly at every
    // preparation; "Psycho Chaos FX" has it switched off by a setting.
    const Case cases[] = {
        { "factory preset, stereo", 2, 48000.0, 512, "Tape Echo", {}, std::nullopt, 0.25 },
        { "synced preset with a tempo", 2, 44100.0, 100, "Snare Throwback", {}, 150.0, 0.3 },
        { "mono, settings after the preset",
          1,
          44100.0,
          64,
          "Classic Slapback",
          { { ParamIDs::delayTime, 37.5f }, { ParamIDs::reverbMix, 0.3f }, { ParamIDs::outputTrim, -3.0f } },
          std::nullopt,
          0.2 },
        { "chaos preset with chaos off, big blocks",
          2,
          96000.0,
          2048,
          "Psycho Chaos FX",
          { { ParamIDs::chaosAmount, 0.0f } },
          90.0,
          0.1 },
        { "defaults, no tail", 2, 32000.0, 512, "", {}, std::nullopt, 0.0 },
    };

    // n gives each case its own file names and its own noise seed, 17 + n.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = TestHelpers::noise (c.numChannels, 6000, 0.5f, 17 + n);
        const auto in = path ("in" + juce::String (n) + ".wav");
        const auto out = path ("out" + juce::String (n) + ".wav");
        ++n;
        // Written as 32-bit float WAV at the case's rate, so the tool reads back exactly the
        // samples in `input`.
        ASSERT_TRUE (writeAudio (in, input, c.sampleRate));

        // Every option the case needs is passed as text, exactly as on a command line; --block and
        // --tail are always given.
        juce::StringArray args {
            in, out, "--block", juce::String (c.blockSize), "--tail", juce::String (c.tailSeconds)
        };
        if (juce::String (c.preset).isNotEmpty())
            args.addArray (juce::StringArray { "--preset", c.preset });
        for (const auto& [id, value] : c.settings)
            args.addArray (juce::StringArray { "--set", juce::String (id) + "=" + juce::String (value) });
        if (c.bpm.has_value())
            args.addArray (juce::StringArray { "--bpm", juce::String (*c.bpm) });

        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // No progress output is expected, because the Console says stderr is not a terminal.
        EXPECT_EQ (result.err, "") << "no progress bar unless stderr is a terminal";
        // Success prints a summary on stdout that includes a comparison with real time.
        EXPECT_NE (result.out.find ("real time"), std::string::npos) << result.out;

        const auto rendered = readAudio (out);
        ASSERT_TRUE (rendered.has_value());
        // The output keeps the input's sample rate, and a .wav with no --format is written as
        // float.
        EXPECT_EQ (rendered->sampleRate, c.sampleRate);
        EXPECT_TRUE (rendered->isFloat);

        // The tail in samples, the same way the tool is expected to round it: 0.3 s at 44100 Hz is
        // 13230 samples, and 0.1 s at 96000 Hz is 9600.
        const auto tailSamples = static_cast<int> (std::llround (c.tailSeconds * c.sampleRate));
        const auto expected =
            processLikeAHost (input, c.sampleRate, c.blockSize, c.preset, c.settings, c.bpm, tailSamples);
        ASSERT_EQ (rendered->samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (rendered->samples.getNumSamples(), expected.getNumSamples());
        // Bit-for-bit equal, channel by channel, with the processor run directly.
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
        // A tail that is all silence would hide a tool that skips it.
        if (tailSamples > 0)
        {
            // The magnitude of the tail region alone, from the end of the input to the end; it
            // must be audible, or a tool that wrote silence there would still pass.
            EXPECT_GT (expected.getMagnitude (input.getNumSamples(), tailSamples), 1.0e-4f);
        }
    }
}

// No --tail is given, so the output length shows the default tail: 1000 input samples plus 8 *
// 8000 means 8 seconds at 8 kHz, 65000 samples in all.
TEST_F (RenderTool, TailDefaultsToThePluginsTail)
{
    const auto input = TestHelpers::noise (1, 1000);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 8000.0));

    const auto result = runTool ({ path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto rendered = readAudio (path ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->samples.getNumSamples(), 1000 + 8 * 8000);
    EXPECT_EQ (rendered->samples.getNumChannels(), 1);
}

// Quantised outputs cannot match bit for bit, so this compares them with the float reference
// within one 24-bit step.
TEST_F (RenderTool, TwentyFourBitOutputHoldsTheSameSignalQuantised)
{
    const auto input = TestHelpers::noise (2, 4000, 0.4f);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 44100.0));
    // The tail of 441 samples matches the --tail 0.01 given to the tool at 44.1 kHz.
    const auto expected = processLikeAHost (input, 44100.0, 512, "Warm Plate", {}, std::nullopt, 441);

    struct Case
    {
        const char* output;
        juce::StringArray extra;
    };
    // Two ways to 24 bits: an explicit --format 24 into WAV, and an AIFF output given no format at
    // all, whose default is 24-bit integers.
    for (const auto& c : { Case { "out24.wav", { "--format", "24" } }, Case { "out.aiff", {} } })
    {
        SCOPED_TRACE (c.output);
        juce::StringArray args { path ("in.wav"), path (c.output), "--preset", "Warm Plate", "--tail", "0.01" };
        args.addArray (c.extra);
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (path (c.output));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->bitsPerSample, 24u);
        EXPECT_FALSE (rendered->isFloat);
        ASSERT_EQ (rendered->samples.getNumSamples(), expected.getNumSamples());

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rendered->samples.getSample (ch, i) - expected.getSample (ch, i)));
        // 1 / 8388608 is 2^-23, one step of a 24-bit integer sample across the range from -1 to 1,
        // so each sample must lie within one step of the float reference.
        EXPECT_LE (worst, 1.0f / 8388608.0f);
    }
}

TEST_F (RenderTool, UserPresetsByNameAndByPath)
{
    // A user preset is written from these values and must decide the render; they are saved as the
    // preset "Init", the name of a factory preset too.
    const Settings mine { { ParamIDs::syncEnabled, 0.0f }, { ParamIDs::delayTime, 71.0f },
                          { ParamIDs::feedback, 0.6f },    { ParamIDs::mix, 0.8f },
                          { ParamIDs::reverbMix, 0.25f },  { ParamIDs::reverbOnDry, 1.0f } };
    {
        // In its own scope, so this processor is gone before the tool and the host run make
        // theirs.
        MorvaneEchoAudioProcessor author;
        for (const auto& [id, value] : mine)
            TestHelpers::setPlain (author.apvts, id, value);
        ASSERT_TRUE (author.getPresetManager().saveUserPreset ("Init"));
    }
    // The preset manager saved under HOME, which SetUp pointed at the scratch home, so the file is
    // looked for there.
    const auto presetFile = home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User/Init.xml");
    ASSERT_TRUE (presetFile.existsAsFile());

    const auto input = TestHelpers::noise (2, 5000);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 48000.0));
    // The reference loads the saved file directly and applies no factory preset.
    const auto expected = processLikeAHost (input, 48000.0, 256, "", {}, std::nullopt, 4800, presetFile);
    // The factory "Init" sounds different, so a mix-up would show.
    ASSERT_FALSE (
        TestHelpers::identical (expected, processLikeAHost (input, 48000.0, 256, "Init", {}, std::nullopt, 4800)));

    // A user preset named like a factory preset wins, as in the editor.
    for (const auto& preset : { juce::String ("Init"), presetFile.getFullPathName() })
    {
        SCOPED_TRACE (preset);
        const auto out = path ("out.wav");
        // --force because the second pass writes over the out.wav that the first pass left.
        const auto result =
            runTool ({ path ("in.wav"), out, "--preset", preset, "--block", "256", "--tail", "0.1", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto rendered = readAudio (out);
        ASSERT_TRUE (rendered.has_value());
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}

// Values outside a parameter's range are clamped, with one warning line, and the render uses the
// clamped value; values at or inside the bounds render with no warning.
TEST_F (RenderTool, SetValuesOutsideTheRangeRenderClampedWithAWarning)
{
    const auto input = TestHelpers::noise (2, 2000, 0.5f, 5);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 44100.0));

    struct Case
    {
        const char* set;
        const char* id;
        float used;
        const char* warning; // empty: the value is in range
    };
    // `used` is the value the render must be made with: 5 clamps to 1 for mix, and -3 clamps to 0
    // for noteDivision. delayTime=2000 checks that the upper bound itself is accepted.
    const Case cases[] = {
        { "mix=5", ParamIDs::mix, 1.0f, "--set mix=5 is outside its range (0 to 1); using mix=1" },
        { "feedback=1",
          ParamIDs::feedback,
          0.95f,
          "--set feedback=1 is outside its range (0 to 0.95); using feedback=0.95" },
        { "delayTime=0.5",
          ParamIDs::delayTime,
          1.0f,
          "--set delayTime=0.5 is outside its range (1 to 2000); using delayTime=1" },
        { "outputTrim=-40",
          ParamIDs::outputTrim,
          -12.0f,
          "--set outputTrim=-40 is outside its range (-12 to 12); using outputTrim=-12" },
        { "reverbOn=2", ParamIDs::reverbOn, 1.0f, "--set reverbOn=2 is outside its range (0 to 1); using reverbOn=1" },
        { "noteDivision=-3",
          ParamIDs::noteDivision,
          0.0f,
          "--set noteDivision=-3 is outside its range (0 to 15); using noteDivision=0" },
        { "mix=0.5", ParamIDs::mix, 0.5f, "" },
        { "delayTime=2000", ParamIDs::delayTime, 2000.0f, "" },
    };

    // Every case writes the same out.wav, hence --force.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        const auto result =
            runTool ({ path ("in.wav"), path ("out.wav"), "--set", c.set, "--tail", "0.05", "--force" });
        EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess);
        const std::string warning (c.warning);
        // Stderr is empty in range, otherwise exactly the warning with the program's prefix and
        // one newline.
        EXPECT_EQ (result.err, warning.empty() ? warning : "morvane-render: warning: " + warning + "\n");

        // Rendered at the value the warning names.
        const auto rendered = readAudio (path ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        // 2205 samples is the 0.05 s tail at 44.1 kHz; the reference applies the clamped value
        // directly.
        const auto expected = processLikeAHost (input, 44100.0, 512, "", { { c.id, c.used } }, std::nullopt, 2205);
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}

// The old out.wav is plain text; after the render it must be a 2000-sample audio file, and only
// the two expected files may remain.
TEST_F (RenderTool, ForceReplacesAnExistingOutputAndLeavesNothingElse)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 2000), 44100.0));
    ASSERT_TRUE (dir.getChildFile ("out.wav").replaceWithText ("an older render"));

    const auto result = runTool ({ path ("in.wav"), path ("out.wav"), "--force", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (path ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->samples.getNumSamples(), 2000);

    const auto files = listing();
    // Exactly two entries, so no temporary file is left behind beside the output.
    ASSERT_EQ (files.size(), 2u);
    EXPECT_EQ (files.count ("in.wav"), 1u);
    EXPECT_EQ (files.count ("out.wav"), 1u);
}

// Each refusal must exit with exitFailure, print nothing on stdout, print one error line, and
// leave the folder's listing unchanged.
TEST_F (RenderTool, RefusalsExitWithTwoOneLineAndWriteNothing)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 3000), 44100.0));
    ASSERT_TRUE (writeAudio (path ("three.wav"), TestHelpers::noise (3, 3000), 44100.0));
    // An output that exists already, to be kept without --force.
    ASSERT_TRUE (dir.getChildFile ("existing.wav").replaceWithText ("keep me"));
    ASSERT_TRUE (dir.getChildFile ("noise.wav").replaceWithText ("this is not audio"));
    ASSERT_TRUE (dir.getChildFile ("notes.xml").replaceWithText ("<shopping><item>milk</item></shopping>"));
    // The folder sub exists so sub/../in.wav resolves to the input by another path.
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory().wasOk());
    // A link to the input, to check the tool sees through links when it compares output and input;
    // symlink returns 0 on success.
    ASSERT_EQ (symlink (path ("in.wav").toRawUTF8(), path ("link.wav").toRawUTF8()), 0);

    const auto in = path ("in.wav");
    const auto out = path ("out.wav");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* says;
    };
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

    // Taken after every fixture exists, so any file a refusal creates, removes or touches changes
    // the listing.
    const auto before = listing();
    const auto inputBytes = dir.getChildFile ("in.wav").loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = runTool (c.args);
        EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
        EXPECT_EQ (result.out, "");
        // rfind with position 0 only matches at the start, so this checks that err begins with the
        // prefix.
        EXPECT_EQ (result.err.rfind ("morvane-render: error: ", 0), 0u) << result.err;
        // Exactly one newline: the whole refusal is a single line.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
        EXPECT_EQ (listing(), before);
    }

    // Contents checked too, as a listing only compares sizes and times.
    EXPECT_EQ (dir.getChildFile ("existing.wav").loadFileAsString(), "keep me");
    EXPECT_EQ (dir.getChildFile ("in.wav").loadFileAsString(), inputBytes);
}

TEST_F (RenderTool, ListingsAndHelp)
{
    {
        // Each factory preset must appear on a line of its own, indented by two spaces.
        const auto result = runTool ({ "--list-presets" });
        EXPECT_EQ (result.exitCode, 0);
        MorvaneEchoAudioProcessor p;
        for (const auto& preset : p.getPresetManager().getFactoryPresets())
            EXPECT_NE (result.out.find ("  " + preset.name.toStdString() + "\n"), std::string::npos) << preset.name;
    }
    {
        const auto result = runTool ({ "--list-params" });
        EXPECT_EQ (result.exitCode, 0);
        // Each parameter ID in host order is listed, followed by a space.
        for (const auto* id : ParamIDs::hostOrder)
            EXPECT_NE (result.out.find (std::string (id) + " "), std::string::npos) << id;
        // The listing also spells out numbered choices, such as "0 Charm, 1 Obsession".
        EXPECT_NE (result.out.find ("0 Charm, 1 Obsession"), std::string::npos);
    }
    {
        // Help must name every output extension the tool writes.
        const auto result = runTool ({ "--help" });
        EXPECT_EQ (result.exitCode, 0);
        for (const auto* extension : { ".wav", ".w64", ".aiff", ".aifc", ".flac", ".ogg", ".opus", ".caf" })
            EXPECT_NE (result.out.find (extension), std::string::npos) << extension;
    }
}
// Goes through runProgram, so the names reach the tool as raw bytes. The four cases put one bad
// name where the input, the output, the value after --preset, or a single --preset=NAME argument
// goes.
TEST_F (RenderTool, ArgumentsThatAreNotUtf8AreRefusedBeforeAnything)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    const auto in = path ("in.wav").toStdString();
    const auto out = path ("out.wav").toStdString();
    const auto before = listing();

    // Each hostile name is tried in all four places, and no refusal may change the folder.
    for (const auto& name : hostileNames())
    {
        struct Case
        {
            const char* as;
            std::vector<std::string> args;
            const char* argument; // which one the message names
        };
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
            // The error line starts by naming the argument's position, counted as argv counts it.
            EXPECT_EQ (result.err.rfind (std::string ("morvane-render: error: ") + c.argument, 0), 0u) << result.err;
            // The bad bytes appear in the message only in their printable form.
            EXPECT_NE (result.err.find (name.shown), std::string::npos) << result.err;
            EXPECT_NE (result.err.find ("is not valid UTF-8"), std::string::npos) << result.err;
            EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ (listing(), before);
        }
    }

    // Well-formed names beyond ASCII pass unchanged.
    const std::string accented = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8"; // é € 🎸
    // The file name is made from UTF-8 through juce::String, so its bytes on disk are the accented
    // bytes themselves.
    ASSERT_TRUE (writeAudio (
        path (juce::String::fromUTF8 (("in-" + accented + ".wav").c_str())), TestHelpers::noise (1, 500), 44100.0));
    // Full paths built as raw bytes: the folder's path followed by the accented name, unchanged,
    // so they reach the tool as UTF-8 it must accept.
    const auto result = runProgram ({ path ("in-").toStdString() + accented + ".wav",
                                      path ("out-").toStdString() + accented + ".wav",
                                      "--tail",
                                      "0" });
    EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
    EXPECT_TRUE (dir.getChildFile (juce::String::fromUTF8 (("out-" + accented + ".wav").c_str())).existsAsFile());
}

// For each hostile name, a folder with that raw name is made and entered, so the working directory
// itself cannot be held as a juce::String.
TEST_F (RenderTool, AWorkingDirectoryThatIsNotUtf8IsRefusedWhenARelativePathNeedsIt)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    const auto in = path ("in.wav").toStdString();
    const auto out = path ("out.wav").toStdString();

    for (const auto& name : hostileNames())
    {
        SCOPED_TRACE (name.what);
        // Declared before `inside`, so `inside` leaves the folder first and `entries` then removes
        // it. Both go at the end of each pass, well before TearDown scans the scratch folder.
        RawEntries entries;
        ASSERT_TRUE (entries.addFolder (dir.getFullPathName().toStdString() + "/" + name.bytes));
        const ScopedWorkingDirectory inside (dir.getFullPathName().toStdString() + "/" + name.bytes);
        ASSERT_TRUE (inside.isInEffect());

        struct Case
        {
            const char* what;
            std::vector<std::string> args;
            const char* says;
        };
        // Each relative name would need the working directory to be resolved, so each must be
        // refused with a message naming that directory.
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
            // No output may appear beside the input from any refused case.
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        }

        // Full paths need no working directory.
        const auto result = runProgram ({ in, out, "--tail", "0", "--force" });
        EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
        EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile());
        // Removed so the next name's refusals start with no out.wav to find.
        dir.getChildFile ("out.wav").deleteFile();
    }
}

// A good user preset saved through the preset manager, with files beside it whose names are not
// UTF-8; listing presets must skip those files, and finding Good by name must still work.
TEST_F (RenderTool, PresetFilesNamedOutsideUtf8AreLeftOutAndTheRestStillWork)
{
    {
        MorvaneEchoAudioProcessor author;
        TestHelpers::setPlain (author.apvts, ParamIDs::mix, 0.3f);
        ASSERT_TRUE (author.getPresetManager().saveUserPreset ("Good"));
    }
    const auto folder = home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User");
    ASSERT_TRUE (folder.getChildFile ("Good.xml").existsAsFile());

    // Created with plain system calls, and removed when the test body ends, before TearDown
    // deletes the scratch home with JUCE.
    RawEntries entries;
    for (const auto& name : hostileNames())
        ASSERT_TRUE (entries.addFile (folder.getFullPathName().toStdString() + "/" + name.bytes + ".xml"));

    const auto listed = runTool ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, MorvaneRender::exitSuccess);
    EXPECT_EQ (listed.err, "");
    // From the "User presets" heading to the end: two newlines mean the heading and the single
    // line for Good, so none of the hostile names was listed.
    const auto userPart = listed.out.substr (listed.out.find ("User presets"));
    EXPECT_EQ (std::count (userPart.begin(), userPart.end(), '\n'), 2) << userPart;
    EXPECT_NE (userPart.find ("\n  Good\n"), std::string::npos) << userPart;

    // The preset beside them is found by name.
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (1, 500), 44100.0));
    // The preset is found by name even with the unreadable names in the same folder.
    const auto rendered = runTool ({ path ("in.wav"), path ("out.wav"), "--preset", "Good", "--tail", "0" });
    EXPECT_EQ (rendered.exitCode, MorvaneRender::exitSuccess) << rendered.err;
}

// Files whose headers claim odd rates or sizes. Those the tool can play must render to 64 frames
// plus the tail; the rest must be refused with a message about the input before any output is
// created.
TEST_F (RenderTool, InputsItCannotPlayAreRefusedBeforeAnythingIsSized)
{
    struct Case
    {
        const char* what;
        Bytes file;
        const char* output;
        const char* says; // empty: renders
        // Most cases use a 0.01 s tail, enough to show a tail was added.
        const char* tail = "0.01";
    };
    // Sample rates from 1 Hz to 768000 Hz are accepted, and both bounds are checked. Sizes that
    // claim more than the file holds still render the 64 frames it has. The long AIFF case asks
    // for 3600 s at 768 kHz, 2764800000 frames of 3 bytes, more than the 32-bit sizes of an AIFF
    // header can state.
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
        // Every case writes its bytes to the same in.wav, whatever the format, so the tool must
        // recognise the format by content, not by extension.
        ASSERT_TRUE (c.file.writeTo (dir.getChildFile ("in.wav")));
        // --force, since a previous case may have left an output of the same name.
        const auto result = runTool ({ path ("in.wav"), path (c.output), "--tail", c.tail, "--force" });

        // An empty `says` means the input must render.
        if (juce::String (c.says).isEmpty())
        {
            EXPECT_EQ (result.exitCode, MorvaneRender::exitSuccess) << result.err;
            const auto rendered = readAudio (path (c.output));
            ASSERT_TRUE (rendered.has_value());
            // 64 frames plus the tail rounded at the file's own rate: at 1 Hz, llround (0.01) is
            // 0, giving 64; at 768 kHz the tail is 7680, giving 7744.
            EXPECT_EQ (rendered->samples.getNumSamples(), 64 + std::llround (0.01 * rendered->sampleRate));
        }
        else
        {
            EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
            // The error starts with the input's full path, quoted, so the message names which file
            // could not be played.
            EXPECT_EQ (result.err.rfind ("morvane-render: error: input '" + path ("in.wav").toStdString() + "' ", 0),
                       0u)
                << result.err;
            EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
            EXPECT_FALSE (dir.getChildFile (c.output).exists());
        }
        // The output is removed so the next case's check of whether one exists starts clean.
        dir.getChildFile (c.output).deleteFile();
    }
}
} // namespace

namespace
{
// Opens a file with the tool's own reader, which reports the sample type the file stores. open
// returns a variant: the reader when it succeeds, some other alternative when it does not, and
// this turns that other alternative into nullptr.
std::unique_ptr<MorvaneRender::SoundFileReader> openWithTheToolsReader (const juce::File& file)
{
    auto opened = MorvaneRender::SoundFileReader::open (file.createInputStream());
    if (auto* reader = std::get_if<std::unique_ptr<MorvaneRender::SoundFileReader>> (&opened))
        return std::move (*reader);
    return nullptr;
}

// The extension alone picks the file type. With no --format, .wav, .w64 and .aifc store 32-bit
// float, .aif and .flac 24-bit, and .ogg is lossy at quality 0.6.
TEST_F (RenderTool, EveryOutputTypeByItsExtension)
{
    const auto input = TestHelpers::noise (2, 3000, 0.5f, 9);
    ASSERT_TRUE (writeAudio (path ("in.wav"), input, 48000.0));
    // The 480-sample reference matches the --tail 0.01 at 48 kHz that every case uses.
    const auto expected = processLikeAHost (input, 48000.0, 512, "", {}, std::nullopt, 480);

    struct Case
    {
        const char* output;
        juce::StringArray extra;
        MorvaneRender::SampleType stored;
        const char* described;
    };
    using MorvaneRender::SampleType;
    // "--format=24" checks the option's inline form beside the separate one; .opus takes a quality
    // given as qN.
    const Case cases[] = {
        { "out.wav", {}, SampleType::float32, "32-bit float" },
        { "out.wav16.wav", { "--format", "16" }, SampleType::pcm16, "16-bit" },
        { "out.w64", {}, SampleType::float32, "32-bit float" },
        { "out.aif", {}, SampleType::pcm24, "24-bit" },
        { "out.aifc", {}, SampleType::float32, "32-bit float" },
        { "out.flac", {}, SampleType::pcm24, "24-bit" },
        { "out.ogg", {}, SampleType::lossy, "quality 0.6" },
        { "out.opus", { "--format", "q0.3" }, SampleType::lossy, "quality 0.3" },
        { "out.caf", { "--format=24" }, SampleType::pcm24, "24-bit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        juce::StringArray args { path ("in.wav"), path (c.output), "--tail", "0.01" };
        args.addArray (c.extra);
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // The summary names the stored format between commas, e.g. ", 24-bit, in ".
        EXPECT_NE (result.out.find (std::string (", ") + c.described + ", in "), std::string::npos) << result.out;

        const auto reader = openWithTheToolsReader (dir.getChildFile (c.output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getLength(), expected.getNumSamples());
        EXPECT_EQ (reader->getNumChannels(), 2);
        EXPECT_EQ (reader->getSampleRate(), 48000.0);
        // The type stored must match: integer widths, float or lossy.
        EXPECT_EQ (reader->getSampleType(), c.stored);

        // Only float outputs are compared bit for bit; the others are quantised or lossy.
        if (c.stored == SampleType::float32)
        {
            juce::AudioBuffer<float> rendered (2, expected.getNumSamples());
            ASSERT_TRUE (reader->read (rendered, expected.getNumSamples()));
            EXPECT_TRUE (TestHelpers::identical (rendered, expected));
        }
    }

    // Only the outputs and the input: no temporary is left beside them.
    EXPECT_EQ (listing().size(), std::size (cases) + 1);
}

// Each lossless type is written by the tool's own writer and then read back by the tool, and every
// one must render the same samples as the reference.
TEST_F (RenderTool, InputsOfEveryLosslessTypeRenderAsTheSameSamples)
{
    // Noise on the 16-bit grid, which every one of these holds exactly.
    auto input = TestHelpers::noise (2, 2500, 0.5f, 11);
    // Rounds each sample to a multiple of 1/32768, the 16-bit grid: 0.30001 becomes 9831/32768.
    // Then 16-bit, 24-bit and float files all hold it exactly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, std::round (input.getSample (ch, i) * 32768.0f) / 32768.0f);
    const auto expected = processLikeAHost (input, 44100.0, 512, "", {}, std::nullopt, 441);

    using MorvaneRender::FileType;
    using MorvaneRender::SampleType;
    // The container and sample type for each input, both chosen here, not from the file name.
    const std::tuple<const char*, FileType, SampleType> cases[] = {
        { "in.flac", FileType::flac, SampleType::pcm16 },     { "in.w64", FileType::w64, SampleType::float32 },
        { "in.caf", FileType::caf, SampleType::pcm24 },       { "in.aifc", FileType::aifc, SampleType::float32 },
        { "in.rf64.wav", FileType::rf64, SampleType::pcm16 },
    };

    for (const auto& [name, type, sampleType] : cases)
    {
        SCOPED_TRACE (name);
        {
            // The writer lives in its own scope and is closed, with an empty string meaning
            // success, before the tool reads the file.
            auto created =
                MorvaneRender::SoundFileWriter::create (dir.getChildFile (name), type, { sampleType }, 44100.0, 2);
            ASSERT_TRUE (std::holds_alternative<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created));
            auto& writer = *std::get<std::unique_ptr<MorvaneRender::SoundFileWriter>> (created);
            ASSERT_TRUE (writer.write (input, input.getNumSamples()));
            ASSERT_EQ (writer.close(), "");
        }

        // Every input renders to the same out.wav, hence --force.
        const auto result = runTool ({ path (name), path ("out.wav"), "--tail", "0.01", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto rendered = readAudio (path ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_TRUE (TestHelpers::identical (rendered->samples, expected));
    }
}
} // namespace

namespace
{
// Loads a file's bytes for comparison; a file that cannot be read gives an empty block, which the
// size checks catch.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Four inputs differing in channels, rates and widths are rendered three ways per case: a batch
// with one job, a batch with two, and each file on its own. All three must give byte-identical
// files.
TEST_F (RenderTool, ABatchGivesEachFileTheBytesItGetsAlone)
{
    const auto inputs = dir.getChildFile ("inputs");
    ASSERT_TRUE (inputs.createDirectory().wasOk());
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("mono.wav"), TestHelpers::noise (1, 7000, 0.5f, 1), 44100.0));
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("stereo.wav"), TestHelpers::noise (2, 9000, 0.5f, 2), 48000.0));
    ASSERT_TRUE (writeAudio (inputs.getChildFile ("mono24.aiff"), TestHelpers::noise (1, 5000, 0.5f, 3), 96000.0, 24));
    ASSERT_TRUE (
        writeAudio (inputs.getChildFile ("stereo24.aiff"), TestHelpers::noise (2, 6000, 0.5f, 4), 32000.0, 24));
    // The order in which inputs are passed in batch mode.
    const juce::StringArray names { "mono.wav", "stereo.wav", "mono24.aiff", "stereo24.aiff" };

    struct Case
    {
        const char* what;
        juce::StringArray options;
    };
    // Chaos's walk is random unless seeded; with a seed, it too repeats.
    const Case cases[] = {
        { "no chaos", { "--preset", "Tape Echo", "--tail", "0.2" } },
        { "chaos with a seed", { "--preset", "Psycho Chaos FX", "--seed", "42", "--tail", "0.2" } },
        { "chaos with a seed, into FLAC", { "--preset", "Psycho Chaos FX", "--seed", "7", "--out-format", "flac" } },
    };

    // Counts output folders across every case and run, so each gets a new one: out0 to out8.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto extension = c.options.contains ("--out-format") ? juce::String (".flac") : juce::String();
        // The bytes of each output from the case's first run, which later runs must match.
        std::map<juce::String, juce::MemoryBlock> first;

        for (const auto* jobs : { "1", "2", "alone" })
        {
            SCOPED_TRACE (jobs);
            const auto out = dir.getChildFile ("out" + juce::String (n++));
            ASSERT_TRUE (out.createDirectory().wasOk());

            if (juce::String (jobs) == "alone")
            {
                for (const auto& name : names)
                {
                    // With --out-format flac, "mono24.aiff" becomes "mono24.flac"; otherwise the
                    // input's name is kept.
                    const auto outName =
                        extension.isEmpty() ? name : name.upToLastOccurrenceOf (".", false, false) + extension;
                    // A single render takes no --out-format, so the option and its value are
                    // removed and the .flac extension chooses the type instead.
                    auto options = c.options;
                    options.removeString ("--out-format");
                    options.removeString ("flac");
                    juce::StringArray args { inputs.getChildFile (name).getFullPathName(),
                                             out.getChildFile (outName).getFullPathName() };
                    args.addArray (options);
                    const auto result = runTool (args);
                    ASSERT_EQ (result.exitCode, 0) << result.err;
                }
            }
            else
            {
                // Batch mode: -o names the output folder, every input follows the options, and
                // --jobs is passed as text.
                juce::StringArray args { "-o", out.getFullPathName(), "--jobs", jobs };
                args.addArray (c.options);
                for (const auto& name : names)
                    args.add (inputs.getChildFile (name).getFullPathName());
                const auto result = runTool (args);
                ASSERT_EQ (result.exitCode, 0) << result.err;
                EXPECT_EQ (result.err, "");
                // The batch summary counts files, renders and failures.
                EXPECT_NE (result.out.find ("morvane-render: 4 files, 4 rendered, 0 failed\n"), std::string::npos)
                    << result.out;
            }

            // Only the rendered files may remain in the output folder, not any temporary file.
            const auto written = out.findChildFiles (juce::File::findFiles, false, "*");
            EXPECT_EQ (written.size(), names.size()) << "no temporary is left";
            for (const auto& name : names)
            {
                const auto outName =
                    extension.isEmpty() ? name : name.upToLastOccurrenceOf (".", false, false) + extension;
                const auto bytes = bytesOf (out.getChildFile (outName));
                // More than 1000 bytes, so a missing or empty file cannot count as a match.
                ASSERT_GT (bytes.getSize(), 1000u) << outName;
                // The first run records each output; every later run must match it byte for byte.
                if (first.count (outName) == 0)
                    first[outName] = bytes;
                else
                    EXPECT_TRUE (bytes == first[outName]) << outName;
            }
        }
    }
}

// A batch with one bad input must still write every other output, and report exactly one failure.
TEST_F (RenderTool, AFileThatFailsInABatchLeavesTheOthersWritten)
{
    ASSERT_TRUE (writeAudio (path ("one.wav"), TestHelpers::noise (2, 3000), 44100.0));
    ASSERT_TRUE (writeAudio (path ("two.wav"), TestHelpers::noise (1, 3000), 44100.0));
    ASSERT_TRUE (dir.getChildFile ("broken.wav").replaceWithText ("this is not audio"));
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (writeAudio (path ("sub/one.wav"), TestHelpers::noise (1, 3000), 44100.0));
    const auto out = dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());

    struct Case
    {
        const char* what;
        juce::StringArray inputs;
        juce::StringArray written;
        const char* says;
    };
    // one.wav and sub/one.wav would both become out/one.wav; one of them is refused with "would be
    // written to".
    const Case cases[] = {
        { "an input that is not audio",
          { path ("one.wav"), path ("broken.wav"), path ("two.wav") },
          { "one.wav", "two.wav" },
          "broken.wav' is not an audio file" },
        { "two inputs of one name",
          { path ("one.wav"), path ("sub/one.wav"), path ("two.wav") },
          { "one.wav", "two.wav" },
          "would be written to" },
        { "a missing input", { path ("gone.wav"), path ("two.wav") }, { "two.wav" }, "gone.wav' not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two jobs, so the failure happens while another file may be rendering.
        juce::StringArray args { "-o", out.getFullPathName(), "--jobs", "2", "--tail", "0.1" };
        args.addArray (c.inputs);
        const auto result = runTool (args);

        EXPECT_EQ (result.exitCode, MorvaneRender::exitFailure);
        EXPECT_NE (result.err.find ("morvane-render: error: input '"), std::string::npos) << result.err;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << result.err;
        // e.g. three inputs give "3 files, 2 rendered, 1 failed", as the last line on stderr.
        const auto summary = "morvane-render: " + juce::String (c.inputs.size()) + " files, "
                             + juce::String (c.inputs.size() - 1) + " rendered, 1 failed\n";
        EXPECT_TRUE (juce::String (result.err).endsWith (summary)) << result.err;
        // One stdout line for each file written.
        EXPECT_EQ (std::count (result.out.begin(), result.out.end(), '\n'), c.written.size()) << result.out;

        juce::StringArray found;
        for (const auto& f : out.findChildFiles (juce::File::findFiles, false, "*"))
            found.add (f.getFileName());
        // Sorted by name, case-sensitively, to match the order of `written`.
        found.sort (false);
        EXPECT_EQ (found, c.written);
        // Emptied and remade, so each case counts only its own files.
        out.deleteRecursively();
        ASSERT_TRUE (out.createDirectory().wasOk());
    }
}

// One second of noise through the chaos preset: the same seed must repeat the bytes, a different
// seed must change them, and two renders with no seed must differ.
TEST_F (RenderTool, ASeedRepeatsARenderWithChaos)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 48000, 0.5f, 8), 48000.0));

    // Each call writes a new file name, so no --force is needed.
    auto render = [this] (const juce::String& name, juce::StringArray extra)
    {
        juce::StringArray args { path ("in.wav"), path (name), "--preset", "Psycho Chaos FX", "--tail", "0.5" };
        args.addArray (extra);
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return bytesOf (dir.getChildFile (name));
    };

    const auto seeded = render ("a.wav", { "--seed", "1234" });
    EXPECT_TRUE (render ("b.wav", { "--seed", "1234" }) == seeded);
    EXPECT_FALSE (render ("c.wav", { "--seed", "1235" }) == seeded) << "the seed reaches the walk";
    // The unseeded renders are compared with each other, not with the seeded one.
    EXPECT_FALSE (render ("d.wav", {}) == render ("e.wav", {})) << "without a seed, chaos is random as in a host";
}
} // namespace

namespace
{
// With -q or --quiet, stdout stays empty and stderr holds only error lines and the batch summary
// of a failure; the warning for mix=5 is not printed.
TEST_F (RenderTool, QuietPrintsErrorsOnly)
{
    ASSERT_TRUE (writeAudio (path ("in.wav"), TestHelpers::noise (2, 2000), 44100.0));
    ASSERT_TRUE (dir.getChildFile ("broken.wav").replaceWithText ("this is not audio"));
    const auto out = dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* err; // the start of each line on stderr
    };
    const Case cases[] = {
        { "a render with a warning", { path ("in.wav"), path ("o.wav"), "--set", "mix=5", "-q" }, 0, "" },
        { "a batch", { "--quiet", "-o", out.getFullPathName(), path ("in.wav"), "--force" }, 0, "" },
        { "a batch with a failure",
          { "--quiet", "-o", out.getFullPathName(), path ("in.wav"), path ("broken.wav"), "--force" },
          2,
          "morvane-render: error: input '|morvane-render: 2 files, 1 rendered, 1 failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The Console here says stderr is a terminal, where progress output would otherwise
        // appear.
        std::ostringstream stdOut, stdErr;
        // As on a terminal: --quiet silences the progress lines too.
        MorvaneRender::Console console { stdOut, stdErr, true };
        // The batch with a broken input exits with 2.
        EXPECT_EQ (MorvaneRender::run (c.args, console), c.exitCode);
        EXPECT_EQ (stdOut.str(), "");

        // Expected line starts split on '|': one string gives two expected lines, and an empty
        // string gives none.
        const auto expected = juce::StringArray::fromTokens (c.err, "|", "");
        // trimEnd drops the last newline, so no empty line is counted after it.
        const auto lines = juce::StringArray::fromLines (juce::String (stdErr.str()).trimEnd());
        // fromLines turns an empty string into one empty line, so empty stderr is counted as 0
        // lines here.
        ASSERT_EQ (juce::String (stdErr.str()).isEmpty() ? 0 : lines.size(), expected.size()) << stdErr.str();
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (lines[i].startsWith (expected[i])) << lines[i];
    }
}
} // namespace
