// The CLAP against the VST3, both built from the same shared code: a user
// who moves a project from one format to the other must hear the same and
// get the same settings back.

#include "ClapPlugin.h"
#include "HostedPlugin.h"
#include "core/params/ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::NormalisableRange<float> rangeOf (const ParameterTable::Entry& entry)
{
    return { entry.start, entry.end, entry.interval, entry.skew };
}

struct Setting
{
    const char* id;
    float plain;
};

// Every stage audible, chaos off; the rest of the settings at their defaults.
const Setting settings[] = { { ParamIDs::chaosAmount, 0.0f }, { ParamIDs::syncEnabled, 0.0f },
                             { ParamIDs::delayTime, 123.0f }, { ParamIDs::feedback, 0.7f },
                             { ParamIDs::mix, 0.5f },         { ParamIDs::width, 60.0f },
                             { ParamIDs::crossfeed, 30.0f },  { ParamIDs::delayTone, 0.4f },
                             { ParamIDs::reverbOn, 1.0f },    { ParamIDs::reverbMix, 0.4f },
                             { ParamIDs::reverbOnDry, 1.0f }, { ParamIDs::noteDivision, 7.0f },
                             { ParamIDs::chaosMode, 1.0f },   { ParamIDs::outputTrim, -3.0f } };

std::unique_ptr<claphost::ClapPlugin> loadClap()
{
    std::string error;
    auto plugin = claphost::ClapPlugin::load (claphost::modulePath(), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** The CLAP's parameter with the table's name for `id`. */
const clap_param_info* clapParam (const claphost::ClapPlugin& clap, const char* id)
{
    const auto* info = clap.paramNamed (ParameterTable::entryFor (id).name);
    EXPECT_NE (info, nullptr) << id;
    return info;
}

void applyToClap (claphost::ClapPlugin& clap)
{
    std::vector<claphost::ParamChange> changes;
    for (const auto& s : settings)
    {
        const auto& entry = ParameterTable::entryFor (s.id);
        if (const auto* info = clapParam (clap, s.id))
        {
            // Discrete parameters go in their own range, the rest normalised.
            const float value =
                entry.kind == ParameterTable::Kind::continuous ? rangeOf (entry).convertTo0to1 (s.plain) : s.plain;
            changes.push_back ({ 0, info->id, static_cast<double> (value) });
        }
    }
    clap.flush (changes.data(), changes.size());
}

/** The CLAP's value of `id`, normalised as the VST3 has it. */
float clapNormalised (const claphost::ClapPlugin& clap, const char* id)
{
    const auto& entry = ParameterTable::entryFor (id);
    const auto* info = clapParam (clap, id);
    const auto value = static_cast<float> (clap.value (info != nullptr ? info->id : 0));
    return entry.kind == ParameterTable::Kind::continuous ? value : rangeOf (entry).convertTo0to1 (value);
}

juce::AudioBuffer<float> noise (int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (23);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

/** The plug-in's own state block inside the VST3 component state that JUCE's
    VST3 wrapper writes: the block, then its private data, the private data's
    size and a marker. */
juce::MemoryBlock stateBlockOf (const juce::MemoryBlock& componentState)
{
    static constexpr char marker[] = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*> (componentState.getData());
    if (size < markerSize + 2 * sizeof (juce::int64)
        || std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
        return componentState;
    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markerSize - sizeof (privateSize), sizeof (privateSize));
    const auto blockSize =
        size - markerSize - sizeof (privateSize) - static_cast<size_t> (privateSize) - sizeof (juce::int64);
    return { bytes, blockSize };
}

/** What JUCE's VST3 host stores for a plug-in: its component state. */
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock hostState, component;
    vst3.getStateInformation (hostState);
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

void setVst3ComponentState (juce::AudioPluginInstance& vst3, const std::vector<uint8_t>& processorBlock)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (processorBlock.data(), processorBlock.size()).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    vst3.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
}
} // namespace

/** The same settings and input, chaos off: the two formats' outputs are the
    same to the bit. A second of silence first lets both reach the settings
    however their wrappers hand them over. */
TEST (ClapAgainstVst3, ProcessIdentically)
{
    auto vst3 = hosted::loadPlugin (nullptr, rate, block);
    auto clap = loadClap();
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (clap, nullptr);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (vst3->setBusesLayout (stereo));
    for (const auto& s : settings)
        vst3->getParameters()[ParamIDs::hostIndexOf (s.id)]->setValue (
            rangeOf (ParameterTable::entryFor (s.id)).convertTo0to1 (s.plain));
    vst3->prepareToPlay (rate, block);
    applyToClap (*clap);
    ASSERT_TRUE (clap->activate (rate, block));
    ASSERT_TRUE (clap->startProcessing());

    const int settle = static_cast<int> (rate), played = static_cast<int> (2 * rate);
    juce::AudioBuffer<float> viaVst3 (2, settle + played);
    viaVst3.clear();
    viaVst3.copyFrom (0, settle, noise (played), 0, 0, played);
    viaVst3.copyFrom (1, settle, noise (played), 1, 0, played);
    juce::AudioBuffer<float> viaClap (viaVst3);

    juce::MidiBuffer midi;
    for (int start = 0; start < viaVst3.getNumSamples(); start += block)
    {
        const int n = std::min (block, viaVst3.getNumSamples() - start);
        juce::AudioBuffer<float> view (viaVst3.getArrayOfWritePointers(), 2, start, n);
        vst3->processBlock (view, midi);
        float* channels[] = { viaClap.getWritePointer (0, start), viaClap.getWritePointer (1, start) };
        ASSERT_EQ (clap->process (channels, static_cast<uint32_t> (n)), CLAP_PROCESS_CONTINUE);
    }
    clap->stopProcessing();
    vst3->releaseResources();

    int firstDifference = -1;
    for (int i = 0; i < viaVst3.getNumSamples() && firstDifference < 0; ++i)
        if (viaVst3.getSample (0, i) != viaClap.getSample (0, i)
            || viaVst3.getSample (1, i) != viaClap.getSample (1, i))
            firstDifference = i;
    EXPECT_EQ (firstDifference, -1) << "the outputs part at sample " << firstDifference;
    EXPECT_GT (viaClap.getMagnitude (settle, played), 0.1f);
}

/** A state the CLAP saved, loaded by the VST3, which then saves the same
    block; and that block loaded by a CLAP again. */
TEST (ClapAgainstVst3, ShareTheirState)
{
    auto clap = loadClap();
    auto vst3 = hosted::loadPlugin (nullptr, rate, block);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);
    applyToClap (*clap);
    std::vector<uint8_t> saved;
    ASSERT_TRUE (clap->saveState (saved));

    setVst3ComponentState (*vst3, saved);
    hosted::pumpMessages();
    for (const auto& entry : ParameterTable::entries)
        EXPECT_NEAR (vst3->getParameters()[ParamIDs::hostIndexOf (entry.id)]->getValue(),
                     clapNormalised (*clap, entry.id),
                     1.0e-6f)
            << entry.id;

    const auto processorBlock = stateBlockOf (vst3ComponentState (*vst3));
    const std::vector<uint8_t> vst3Saved (static_cast<const uint8_t*> (processorBlock.getData()),
                                          static_cast<const uint8_t*> (processorBlock.getData())
                                              + processorBlock.getSize());
    EXPECT_EQ (vst3Saved, saved);

    auto back = loadClap();
    ASSERT_NE (back, nullptr);
    ASSERT_TRUE (back->loadState (vst3Saved));
    std::vector<uint8_t> savedAgain;
    ASSERT_TRUE (back->saveState (savedAgain));
    EXPECT_EQ (savedAgain, saved);
}
