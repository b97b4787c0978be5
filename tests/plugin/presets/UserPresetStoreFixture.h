#pragma once

// What the user preset store's tests share: a scratch home folder per test,
// a processor whose preset manager works in it, and helpers to write and
// read files byte for byte and to see what changed in a folder.

#include "HostEventRecorder.h"
#include "TestHelpers.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace PresetStoreTesting
{
namespace fs = std::filesystem;

inline std::string readBytes (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    ASSERT_TRUE (out.good()) << file.getFullPathName();
}

/** Every entry below a folder, by path, with each file's bytes: two equal
    snapshots mean nothing in there was written, replaced or deleted. */
using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot snapshotTree (const juce::File& root)
{
    TreeSnapshot tree;
    for (const auto& entry : fs::recursive_directory_iterator (root.getFullPathName().toStdString()))
    {
        const auto path = entry.path().string();
        tree[path] = entry.is_directory() ? std::string ("<dir>") : readBytes (juce::File (path));
    }
    return tree;
}

/** The same by raw path, for folders whose names no juce::File may hold. */
inline TreeSnapshot snapshotRawTree (const fs::path& root)
{
    TreeSnapshot tree;

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        std::ifstream in (entry.path(), std::ios::binary);
        tree[entry.path().string()] = entry.is_directory() ? std::string ("<dir>")
                                                           : std::string { std::istreambuf_iterator<char> (in),
                                                                           std::istreambuf_iterator<char>() };
    }

    return tree;
}

inline std::vector<std::string> differences (const TreeSnapshot& before, const TreeSnapshot& after)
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

inline float plainValue (MorvaneEchoAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline std::map<juce::String, float> plainValues (MorvaneEchoAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto* id : ParamIDs::hostOrder)
        values[id] = plainValue (processor, id);
    return values;
}

inline void setAllNormalised (MorvaneEchoAudioProcessor& processor, juce::Random& random)
{
    for (const auto* id : ParamIDs::hostOrder)
        processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
}

/** A processor with a parameter set of the test's choosing, to see how the
    store copes with parameters it does not know or cannot find. */
class StubProcessor final : public juce::AudioProcessor
{
public:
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
    void SetUp() override
    {
        scratchHome.emplace ("preset-store");
        ASSERT_TRUE (scratchHome->isInEffect());
        home = scratchHome->getFolder();

        processor = std::make_unique<MorvaneEchoAudioProcessor>();
        ASSERT_EQ (presets().getUserPresetDir(), presetDir());
    }

    void TearDown() override
    {
        processor.reset();
        scratchHome.reset();
    }

    PresetManager& presets() { return processor->getPresetManager(); }

    juce::File presetDir() const { return home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User"); }

    juce::File presetFile (const juce::String& fileName) const
    {
        return juce::File (presetDir().getFullPathName() + "/" + fileName);
    }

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
        ASSERT_TRUE (presetDir().createDirectory().wasOk());
        const auto file = presetFile ("Loaded.xml");
        writeBytes (file, xml);
        presets().loadUserPreset (file);
    }

    std::optional<TestHelpers::ScopedHome> scratchHome;
    juce::File home;
    std::unique_ptr<MorvaneEchoAudioProcessor> processor;
};
} // namespace PresetStoreTesting

using PresetStoreTesting::PresetStoreTest;
