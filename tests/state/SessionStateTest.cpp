/*
 * Checks how the processor saves and restores session state. getStateInformation writes the
 * parameter ValueTree into the host's block, and setStateInformation reads it back. The helpers
 * save to and load from memory blocks, serialise a hand-built tree in the same binary format, and
 * collect every parameter in host order so whole states can be compared. The tests cover round
 * trips, the exact bytes for defaults, appending to a block that already holds data, and malformed
 * blocks that must leave everything unchanged. They also cover missing and out-of-range values,
 * foreign trees, and the StateBlob well-formedness check. Each test builds its own processors, so
 * tests share no state.
 */
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "state/StateBlob.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using TestHelpers::getPlain;
using TestHelpers::setPlain;

/** A value for every parameter that differs from its default. */
struct StoredValue
{
    const char* id;
    float value;
};

// Each value differs from its default in DefaultsSaveTheseExactBytes, for example syncEnabled 0
// against 1 and delayTime 123.45 against 450. A restore that silently fell back to defaults
// therefore fails the comparison.
constexpr StoredValue nonDefaults[] = {
    { ParamIDs::delayTime, 123.45f }, { ParamIDs::feedback, 0.8123f },  { ParamIDs::delayTone, 0.25f },
    { ParamIDs::mix, 0.9f },          { ParamIDs::width, 33.33f },      { ParamIDs::crossfeed, 12.5f },
    { ParamIDs::chaosAmount, 0.42f }, { ParamIDs::chaosMode, 1.0f },    { ParamIDs::syncEnabled, 0.0f },
    { ParamIDs::noteDivision, 7.0f }, { ParamIDs::reverbOn, 0.0f },     { ParamIDs::reverbMix, 0.66f },
    { ParamIDs::reverbDecay, 3.21f }, { ParamIDs::reverbTone, 0.75f },  { ParamIDs::reverbWidth, 0.1f },
    { ParamIDs::reverbOnDry, 1.0f },  { ParamIDs::outputTrim, -7.25f },
};

// Starts from an empty block, so the result holds only what the processor writes;
// AppendsAfterExistingBytes shows that existing contents would be kept in front.
juce::MemoryBlock saveState (MorvaneEchoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (MorvaneEchoAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Produces the same binary format that getStateInformation uses, so tests can build expected bytes
// or hand-crafted input from a tree.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // Flushing makes the block's size match the bytes actually written before it is returned.
    out.flush();
    return block;
}

// Collects plain values in host order, so two vectors compare equal only when every parameter
// matches exactly as a float.
std::vector<float> allValues (MorvaneEchoAudioProcessor& p)
{
    std::vector<float> values;
    for (const auto* id : ParamIDs::hostOrder)
        values.push_back (getPlain (p.apvts, id));
    return values;
}

TEST (SessionState, RoundTripsIntoANewInstance)
{
    MorvaneEchoAudioProcessor source;
    for (const auto& v : nonDefaults)
        setPlain (source.apvts, v.id, v.value);
    // The theme is a property on the root tree rather than a parameter, so this checks that
    // non-parameter state travels with the parameters.
    source.apvts.state.setProperty ("uiThemeIndex", 2, nullptr);

    const auto block = saveState (source);
    MorvaneEchoAudioProcessor restored;
    loadState (restored, block);

    for (const auto& v : nonDefaults)
        EXPECT_FLOAT_EQ (getPlain (restored.apvts, v.id), getPlain (source.apvts, v.id)) << v.id;
    EXPECT_EQ (static_cast<int> (restored.apvts.state.getProperty ("uiThemeIndex")), 2);

    // Saving the restored instance gives the same bytes back.
    EXPECT_EQ (saveState (restored), block);
}

TEST (SessionState, BlockIsTheParameterTreeWithNoHeader)
{
    MorvaneEchoAudioProcessor p;
    const auto block = saveState (p);
    // The whole block parses as a ValueTree from byte zero, which shows that no header precedes
    // the tree.
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "PARAMS");
    EXPECT_EQ (static_cast<int> (tree.getProperty ("uiThemeIndex")), 0);
    // Asserted rather than expected, so the loop below cannot index children that do not exist.
    ASSERT_EQ (tree.getNumChildren(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        // Property order is part of the layout: id must be property 0 and value property 1.
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), juce::String (ParamIDs::hostOrder[(size_t) i]));
    }
}

TEST (SessionState, DefaultsSaveTheseExactBytes)
{
    // Written out here rather than taken from the parameter table, so that
    // a change to the table that would change what hosts store shows up:
    // the tree's type, the theme, then every parameter in host order with
    // its default as the float the parameter holds. The decay's skewed
    // range gives its default back one unit in the last place low, which is
    // what states have always held.
    struct Param
    {
        const char* id;
        float value;
    };
    const Param defaults[] = {
        { "delayTime", 450.0f },
        { "feedback", 0.35f },
        { "delayTone", 0.7f },
        { "mix", 0.35f },
        { "width", 100.0f },
        { "crossfeed", 0.0f },
        { "chaosAmount", 0.0f },
        { "chaosMode", 0.0f },
        { "syncEnabled", 1.0f },
        { "noteDivision", 4.0f },
        { "reverbOn", 1.0f },
        { "reverbMix", 0.0f },
        { "reverbDecay", 0x1.fffffep-2f },
        { "reverbTone", 0.0f },
        { "reverbWidth", 1.0f },
        { "reverbOnDry", 0.0f },
        { "outputTrim", 0.0f },
    };

    juce::ValueTree expected ("PARAMS");
    expected.setProperty ("uiThemeIndex", 0, nullptr);
    for (const auto& param : defaults)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", juce::String (param.id), nullptr);
        // Stored as a double widened from the float, so 0.35f is written as 0.3499999940395355
        // rather than 0.35, which matches what the parameter holds.
        child.setProperty ("value", static_cast<double> (param.value), nullptr);
        expected.appendChild (child, nullptr);
    }

    MorvaneEchoAudioProcessor p;
    const auto block = saveState (p);
    // On failure, the Base64 text shows the bytes actually saved.
    EXPECT_EQ (block, blobOf (expected)) << "saved " << block.getSize() << " bytes: " << block.toBase64Encoding();
}

TEST (SessionState, AppendsAfterExistingBytes)
{
    MorvaneEchoAudioProcessor p;
    const auto alone = saveState (p);

    // The block already holds four bytes; the checks below require them to survive with the state
    // appended after them.
    juce::MemoryBlock block ("host", 4);
    p.getStateInformation (block);
    ASSERT_EQ (block.getSize(), 4 + alone.getSize());
    EXPECT_EQ (std::memcmp (block.getData(), "host", 4), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + 4, alone.getData(), alone.getSize()), 0);
}

TEST (SessionState, UnreadableBlocksChangeNothing)
{
    MorvaneEchoAudioProcessor p;
    for (const auto& v : nonDefaults)
        setPlain (p.apvts, v.id, v.value);
    p.apvts.state.setProperty ("uiThemeIndex", 2, nullptr);
    const auto before = allValues (p);
    const auto good = saveState (p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back(); // empty
    bad.emplace_back ("\0PARAMS", 7); // empty type name
    bad.emplace_back (good.getData(), good.getSize() / 2); // truncated
    {
        // A child count that would make the reader reserve gigabytes.
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeString ("PARAMS");
        out.writeCompressedInt (0);
        // No children follow, so the reader must not trust this count before reading.
        out.writeCompressedInt (0x7fffffff);
        out.flush();
        bad.push_back (b);
    }
    {
        // A property count far beyond the data.
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeString ("PARAMS");
        // About two billion properties are declared, but none follow.
        out.writeCompressedInt (2000000000);
        out.flush();
        bad.push_back (b);
    }
    {
        // Nesting deep enough to exhaust the reader's stack.
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        // Each level declares type N, no properties and one child, giving 200000 levels of
        // nesting.
        for (int i = 0; i < 200000; ++i)
        {
            out.writeString ("N");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
        }
        out.flush();
        bad.push_back (b);
    }

    for (size_t k = 0; k < bad.size(); ++k)
    {
        // After every bad block, both the parameters and the theme must still hold the values set
        // above, so a failed load must not apply part of a tree.
        p.setStateInformation (bad[k].getData(), (int) bad[k].getSize());
        EXPECT_EQ (allValues (p), before) << "bad block " << k;
        EXPECT_EQ (static_cast<int> (p.apvts.state.getProperty ("uiThemeIndex")), 2) << "bad block " << k;
    }
    // A null pointer with a nonzero size must also be ignored.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);
}

TEST (SessionState, MissingParametersReturnToDefaults)
{
    MorvaneEchoAudioProcessor p;
    for (const auto& v : nonDefaults)
        setPlain (p.apvts, v.id, v.value);

    juce::ValueTree tree ("PARAMS");
    // Only feedback is present; every other parameter must go back to a fresh instance's default.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "feedback" }, { "value", 0.6 } }), nullptr);
    loadState (p, blobOf (tree));

    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::feedback), 0.6f);
    MorvaneEchoAudioProcessor fresh;
    for (const auto* id : ParamIDs::hostOrder)
    {
        if (juce::String (id) != ParamIDs::feedback)
        {
            EXPECT_FLOAT_EQ (getPlain (p.apvts, id), getPlain (fresh.apvts, id)) << id;
        }
    }
    EXPECT_EQ (static_cast<int> (p.apvts.state.getProperty ("uiThemeIndex")), 0);
    // The loaded tree had one child, yet there are still 17, so the missing PARAM entries are
    // filled back in.
    EXPECT_EQ (p.apvts.state.getNumChildren(), 17);
}

TEST (SessionState, OutOfRangeValuesAreClamped)
{
    struct Case
    {
        const char* id;
        double stored;
        float expected;
    };
    // The expected values show the range bounds, for example delayTime 1 to 2000, feedback up to
    // 0.95 and outputTrim down to -12. Infinities clamp to the nearer bound. For reverbDecay, 0.5
    // passes against the one-unit-low default because EXPECT_FLOAT_EQ allows a few units in the
    // last place.
    const Case cases[] = {
        { ParamIDs::delayTime, 99999.0, 2000.0f },
        { ParamIDs::delayTime, -5.0, 1.0f },
        { ParamIDs::feedback, 3.0, 0.95f },
        { ParamIDs::width, 250.0, 100.0f },
        { ParamIDs::noteDivision, 40.0, 15.0f },
        { ParamIDs::outputTrim, -99.0, -12.0f },
        { ParamIDs::reverbDecay, 0.0, 0.1f },
        { ParamIDs::chaosMode, 5.0, 1.0f },
        { ParamIDs::mix, std::numeric_limits<double>::infinity(), 1.0f },
        { ParamIDs::crossfeed, -std::numeric_limits<double>::infinity(), 0.0f },
        // Not a number: treated like a missing value, so the default.
        { ParamIDs::reverbDecay, std::numeric_limits<double>::quiet_NaN(), 0.5f },
        { ParamIDs::delayTime, std::numeric_limits<double>::quiet_NaN(), 450.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case starts at the defaults, which the NaN cases depend on.
        MorvaneEchoAudioProcessor p;
        juce::ValueTree tree ("PARAMS");
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", c.id }, { "value", c.stored } }), nullptr);
        loadState (p, blobOf (tree));
        EXPECT_FLOAT_EQ (getPlain (p.apvts, c.id), c.expected) << c.id << " stored as " << c.stored;
    }
}

TEST (SessionState, AnyValidTreeIsAcceptedAndWrittenBackWithItsExtras)
{
    MorvaneEchoAudioProcessor p;
    // The root type, the extra property and the extra child are all foreign. The load must still
    // apply the PARAM child, and the save must write the extras back with uiThemeIndex added as 0.
    juce::ValueTree tree ("SomethingElse");
    tree.setProperty ("note", "kept", nullptr);
    tree.appendChild (juce::ValueTree ("Extra"), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "mix" }, { "value", 0.75 } }), nullptr);
    loadState (p, blobOf (tree));

    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::mix), 0.75f);
    const auto saved = saveState (p);
    const auto back = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (back.getType().toString(), "SomethingElse");
    EXPECT_EQ (back["note"].toString(), "kept");
    EXPECT_TRUE (back.getChildWithName ("Extra").isValid());
    EXPECT_EQ (static_cast<int> (back["uiThemeIndex"]), 0);
}

TEST (StateBlob, AcceptsEveryRealStateAndToleratesTrailingBytes)
{
    MorvaneEchoAudioProcessor p;
    for (const auto& v : nonDefaults)
        setPlain (p.apvts, v.id, v.value);
    auto block = saveState (p);
    EXPECT_TRUE (StateBlob::isWellFormed (block.getData(), block.getSize()));

    // Three arbitrary bytes after the tree; the check only needs a complete tree from the start of
    // the block.
    block.append ("\x01\x02\x03", 3);
    EXPECT_TRUE (StateBlob::isWellFormed (block.getData(), block.getSize()));

    // Every kind of property value JUCE writes.
    juce::ValueTree tree ("T");
    juce::MemoryBlock binary ("abc", 3);
    // 1 << 40 does not fit in 32 bits, so the value is stored as a 64-bit integer. Together with
    // the int, double, bool, string, binary and array values, it covers each property encoding the
    // checker must step over.
    tree.setProperty ("i", 5, nullptr)
        .setProperty ("l", (juce::int64) 1 << 40, nullptr)
        .setProperty ("d", 0.25, nullptr)
        .setProperty ("b", true, nullptr)
        .setProperty ("s", "text", nullptr)
        .setProperty ("bin", binary, nullptr)
        .setProperty ("a", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);
    const auto blob = blobOf (tree);
    EXPECT_TRUE (StateBlob::isWellFormed (blob.getData(), blob.getSize()));
}
} // namespace
