#include "PluginProcessor.h"

#include "core/state/StateBlob.h"
#include "core/text/NumberText.h"
#include "ui/PluginEditor.h"

#include <cmath>

namespace
{
std::atomic<float>* liveValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// A parameter can only hold NaN if something upstream let one through; the
// engine then plays that value as 0, which every stage limits to its range,
// instead of reading its delay line at an undefined position.
inline float load (const std::atomic<float>* value) noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : 0.0f;
}

/** A stored value that is not a number would reach its parameter as NaN,
    which the range conversion cannot clamp (infinities clamp to the ends),
    and turning NaN into text is undefined. Such properties are dropped
    wherever they are, so a parameter returns to its default like one with
    no stored value. */
void dropNaNProperties (juce::ValueTree tree)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        if (value.isDouble() && std::isnan (static_cast<double> (value)))
            tree.removeProperty (name, nullptr);
    }

    for (auto child : tree)
        dropNaNProperties (child);
}

/** The parameter framework reads each child's stored value as a number,
    and a value stored as text would go to String::getDoubleValue, which a
    long exponent overflows. Such text is read here instead and stored as
    the number it holds; text that holds no number is dropped like NaN. */
void readValuesStoredAsText (juce::ValueTree root)
{
    const juce::Identifier valueId ("value");

    for (auto child : root)
    {
        const auto& stored = child.getProperty (valueId);
        if (! stored.isString())
            continue;

        const auto number = NumberText::leading (stored.toString());
        if (number.has_value() && ! std::isnan (*number))
            child.setProperty (valueId, *number, nullptr);
        else
            child.removeProperty (valueId, nullptr);
    }
}
} // namespace

MorvaneEchoAudioProcessor::MorvaneEchoAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMS", Parameters::createLayout())
    , presetManager (apvts)
{
    if (! apvts.state.hasProperty (themePropertyId))
        apvts.state.setProperty (themePropertyId, 0, nullptr);

    putStateChildrenInHostOrder();

    for (size_t i = 0; i < live.values.size(); ++i)
        live.values[i] = liveValue (apvts, ParamIDs::hostOrder[i]);
}

void MorvaneEchoAudioProcessor::putStateChildrenInHostOrder()
{
    // The parameter framework creates the tree's children sorted by ID;
    // saved states list them in the order the host shows them instead.
    int position = 0;
    for (const auto* id : ParamIDs::hostOrder)
    {
        const auto child = apvts.state.getChildWithProperty ("id", juce::String (id));
        if (child.isValid())
            apvts.state.moveChild (apvts.state.indexOf (child), position++, nullptr);
    }
}

MorvaneEchoAudioProcessor::~MorvaneEchoAudioProcessor() = default;

const juce::String MorvaneEchoAudioProcessor::getName() const { return "MorvaneEcho"; }

EngineControls MorvaneEchoAudioProcessor::readControls (double bpm) const noexcept
{
    EngineControls c;
    ParameterTable::fillControls (c, [this] (size_t index) { return load (live.values[index]); });
    c.bpm = bpm;
    return c;
}

// Preparing never touches a parameter. A fresh instance starts with its
// plate on because that is the parameter's default; switching it on here
// as well would overrule whatever a restored state, the host, a preset or
// the user has set, and through the VST3 wrapper the change even reaches the
// host after the host's own later edits.
void MorvaneEchoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, readControls (120.0));
}

void MorvaneEchoAudioProcessor::releaseResources() {}

bool MorvaneEchoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output.isDisabled())
        return false;

    if (layouts.getMainInputChannelSet() != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

double MorvaneEchoAudioProcessor::hostTempo() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 0.0)
                    return *bpm;

    return 120.0;
}

void MorvaneEchoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const double bpm = hostTempo();

    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    engine.process (buffer, readControls (bpm));
}

double MorvaneEchoAudioProcessor::getTailLengthSeconds() const { return 8.0; }
bool MorvaneEchoAudioProcessor::acceptsMidi() const { return false; }
bool MorvaneEchoAudioProcessor::producesMidi() const { return false; }
bool MorvaneEchoAudioProcessor::isMidiEffect() const { return false; }

bool MorvaneEchoAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* MorvaneEchoAudioProcessor::createEditor()
{
    return new MorvaneEchoAudioProcessorEditor (*this);
}

// Hosts see a single program. Its name must not be empty: VST3 validators
// reject a program list whose entry has no name.
int MorvaneEchoAudioProcessor::getNumPrograms() { return 1; }
int MorvaneEchoAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneEchoAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvaneEchoAudioProcessor::getProgramName (int) { return "Default"; }
void MorvaneEchoAudioProcessor::changeProgramName (int, const juce::String&) {}

void MorvaneEchoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    juce::MemoryOutputStream out (destData, true);
    state.writeToStream (out);
}

void MorvaneEchoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A damaged blob could ask the reader for absurd allocations or
    // recursion; such data is rejected like any unreadable state.
    if (! StateBlob::isWellFormed (data, static_cast<size_t> (sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (! tree.isValid())
        return;

    dropNaNProperties (tree);
    readValuesStoredAsText (tree);

    apvts.replaceState (tree);

    if (! apvts.state.hasProperty (themePropertyId))
        apvts.state.setProperty (themePropertyId, 0, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MorvaneEchoAudioProcessor(); }
