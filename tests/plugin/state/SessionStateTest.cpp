#include "TestHelpers.h"
#include "TestPaths.h"
#include "core/state/StateBlob.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

constexpr StoredValue nonDefaults[] = {
    { ParamIDs::delayTime, 123.45f }, { ParamIDs::feedback, 0.8123f },  { ParamIDs::delayTone, 0.25f },
    { ParamIDs::mix, 0.9f },          { ParamIDs::width, 33.33f },      { ParamIDs::crossfeed, 12.5f },
    { ParamIDs::chaosAmount, 0.42f }, { ParamIDs::chaosMode, 1.0f },    { ParamIDs::syncEnabled, 0.0f },
    { ParamIDs::noteDivision, 7.0f }, { ParamIDs::reverbOn, 0.0f },     { ParamIDs::reverbMix, 0.66f },
    { ParamIDs::reverbDecay, 3.21f }, { ParamIDs::reverbTone, 0.75f },  { ParamIDs::reverbWidth, 0.1f },
    { ParamIDs::reverbOnDry, 1.0f },  { ParamIDs::outputTrim, -7.25f },
};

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

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}

std::vector<float> allValues (MorvaneEchoAudioProcessor& p)
{
    std::vector<float> values;
    for (const auto* id : ParamIDs::hostOrder)
        values.push_back (getPlain (p.apvts, id));
    return values;
}

/** A hand-made block in JUCE's binary value tree form, byte by byte. */
class Bytes
{
public:
    /** A name and its terminator. */
    Bytes& name (const std::string& text)
    {
        block.append (text.c_str(), text.size() + 1);
        return *this;
    }

    Bytes& raw (const std::vector<int>& bytes)
    {
        for (const auto b : bytes)
        {
            const auto byte = static_cast<uint8_t> (b);
            block.append (&byte, 1);
        }
        return *this;
    }

    Bytes& repeat (const Bytes& part, int times)
    {
        for (int i = 0; i < times; ++i)
            block.append (part.block.getData(), part.block.getSize());
        return *this;
    }

    const juce::MemoryBlock& get() const { return block; }

private:
    juce::MemoryBlock block;
};

/** An instance with every parameter away from its default and a theme, so
    that any change a block makes shows. */
std::unique_ptr<MorvaneEchoAudioProcessor> movedProcessor()
{
    auto p = std::make_unique<MorvaneEchoAudioProcessor>();
    for (const auto& v : nonDefaults)
        setPlain (p->apvts, v.id, v.value);
    p->apvts.state.setProperty ("uiThemeIndex", 2, nullptr);
    return p;
}

TEST (SessionState, RoundTripsIntoANewInstance)
{
    MorvaneEchoAudioProcessor source;
    for (const auto& v : nonDefaults)
        setPlain (source.apvts, v.id, v.value);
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
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "PARAMS");
    EXPECT_EQ (static_cast<int> (tree.getProperty ("uiThemeIndex")), 0);
    ASSERT_EQ (tree.getNumChildren(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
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
        child.setProperty ("value", static_cast<double> (param.value), nullptr);
        expected.appendChild (child, nullptr);
    }

    MorvaneEchoAudioProcessor p;
    const auto block = saveState (p);
    EXPECT_EQ (block, blobOf (expected)) << "saved " << block.getSize() << " bytes: " << block.toBase64Encoding();
}

TEST (SessionState, AppendsAfterExistingBytes)
{
    MorvaneEchoAudioProcessor p;
    const auto alone = saveState (p);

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
        out.writeCompressedInt (0x7fffffff);
        out.flush();
        bad.push_back (b);
    }
    {
        // A property count far beyond the data.
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeString ("PARAMS");
        out.writeCompressedInt (2000000000);
        out.flush();
        bad.push_back (b);
    }
    {
        // Nesting deep enough to exhaust the reader's stack.
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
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
        p.setStateInformation (bad[k].getData(), (int) bad[k].getSize());
        EXPECT_EQ (allValues (p), before) << "bad block " << k;
        EXPECT_EQ (static_cast<int> (p.apvts.state.getProperty ("uiThemeIndex")), 2) << "bad block " << k;
    }
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);
}

TEST (SessionState, MissingParametersReturnToDefaults)
{
    MorvaneEchoAudioProcessor p;
    for (const auto& v : nonDefaults)
        setPlain (p.apvts, v.id, v.value);

    juce::ValueTree tree ("PARAMS");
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

    block.append ("\x01\x02\x03", 3);
    EXPECT_TRUE (StateBlob::isWellFormed (block.getData(), block.getSize()));

    // Every kind of property value JUCE writes.
    juce::ValueTree tree ("T");
    juce::MemoryBlock binary ("abc", 3);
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

TEST (StateBlob, RefusesBlocksJuceWouldReadPastTheirBytes)
{
    // Each block is refused by the check and changes nothing when loaded.
    // The comments give what JUCE's reader would make of the bytes.
    const auto oneProperty = Bytes().name ("PARAMS").raw ({ 0x01, 0x01 }).name ("a");

    // Arrays of one array each, sizes right, around an empty value.
    juce::MemoryBlock nested ("\0", 1);
    for (int i = 0; i < StateBlob::maxDepth + 8; ++i)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (static_cast<int> (nested.getSize()) + 3);
        out.writeByte (7);
        out.writeCompressedInt (1);
        out << nested;
        nested = out.getMemoryBlock();
    }
    auto deepArrays = Bytes (oneProperty);
    for (size_t i = 0; i < nested.getSize(); ++i)
        deepArrays.raw ({ nested[i] });
    deepArrays.raw ({ 0x00 });

    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const Case cases[] = {
        // 84 FB FF FF FF is +5: JUCE takes FFFFFFFB as -5 and negates it.
        // Read as -4294967291, an empty value, the int's marker and first
        // byte would pass for an empty child list, and the count JUCE reads
        // after the int would go unseen.
        { "a value size of +5 spelt with both top bits set, hiding a child count of 2071690108",
          Bytes (oneProperty)
              .raw ({ 0x84, 0xfb, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00 })
              .raw ({ 0x04, 0x7c, 0x7b, 0x7b, 0x7b }) },
        // 0x80000004 is -2147483644 as an int, negated to +2147483644.
        { "a child count of +2147483644 spelt with both top bits set",
          Bytes().name ("PARAMS").raw ({ 0x00, 0x84, 0x04, 0x00, 0x00, 0x80 }) },
        { "a child count whose negation overflows in JUCE",
          Bytes().name ("PARAMS").raw ({ 0x00, 0x84, 0x00, 0x00, 0x00, 0x80 }) },
        { "a child count beyond the bytes that remain",
          Bytes().name ("PARAMS").raw ({ 0x00, 0x01, 0x05 }).repeat (Bytes().name ("P").raw ({ 0, 0 }), 4) },
        // 04 FF FF FF FF is -1: JUCE would read no child.
        { "a negative child count", Bytes().name ("PARAMS").raw ({ 0x00, 0x04, 0xff, 0xff, 0xff, 0xff }) },
        // JUCE would return the tree there and leave the rest unread.
        { "a negative property count", Bytes().name ("PARAMS").raw ({ 0x81, 0x01, 0x00 }) },
        // JUCE reads 0 and goes on from the next byte.
        { "a size byte that claims five bytes", Bytes().name ("PARAMS").raw ({ 0x00, 0x05, 1, 0, 0, 0, 0 }) },
        { "a count cut off by the end", Bytes().name ("PARAMS").raw ({ 0x00, 0x04, 0x01 }) },
        // JUCE allocates the claimed size before reading.
        { "a binary value larger than the data",
          Bytes (oneProperty).raw ({ 0x04, 0x00, 0x00, 0x00, 0x10, 0x08, 0x00 }) },
        // JUCE reads an int's four bytes whatever its size says.
        { "a value whose size disagrees with its type", Bytes (oneProperty).raw ({ 0x01, 0x02, 0x01, 1, 0, 0, 0, 0 }) },
        { "a negative value size", Bytes (oneProperty).raw ({ 0x81, 0x01, 0x00 }) },
        // JUCE skips such a value by its size and reads it as empty.
        { "a value of a type JUCE does not write", Bytes (oneProperty).raw ({ 0x01, 0x02, 0x0a, 0x00, 0x00 }) },
        // JUCE reads no value after an empty name: the value's bytes would
        // be taken for the next name.
        { "an empty property name", Bytes().name ("PARAMS").raw ({ 0x01, 0x01 }).name ("").raw ({ 0x00, 0x00 }) },
        { "a name with no terminator", Bytes().raw ({ 'P', 'A', 'R', 'A', 'M', 'S' }) },
        { "an array counting more values than bytes remain",
          Bytes (oneProperty).raw ({ 0x01, 0x06, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x00 }) },
        { "arrays nested deeper than the limit", deepArrays },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto& block = c.bytes.get();
        EXPECT_FALSE (StateBlob::isWellFormed (block.getData(), block.getSize()));

        auto p = movedProcessor();
        const auto before = saveState (*p);
        loadState (*p, block);
        EXPECT_EQ (saveState (*p), before);
    }
}

TEST (StateBlob, ReadsCountsAsJuceDoes)
{
    // Spellings JUCE's writer does not use, but JUCE's reader takes for the
    // same numbers: the check must agree, or it would let through blocks
    // whose real counts it never looked at.
    struct Case
    {
        const char* label;
        std::vector<int> childCount;
        int children;
    };
    const Case cases[] = {
        { "one child in four bytes", { 0x04, 0x01, 0x00, 0x00, 0x00 }, 1 },
        { "two children as the negation of FFFFFFFE, which is -2", { 0x84, 0xfe, 0xff, 0xff, 0xff }, 2 },
        { "no child as minus zero", { 0x80 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bytes bytes;
        bytes.name ("PARAMS").raw ({ 0x00 }).raw (c.childCount);
        bytes.repeat (Bytes().name ("PARAM").raw ({ 0x00, 0x00 }), 2);
        const auto& block = bytes.get();

        const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getNumChildren(), c.children);
        EXPECT_TRUE (StateBlob::isWellFormed (block.getData(), block.getSize()));
    }
}

TEST (SessionState, TheFuzzersChildCountFindingLoadsNothing)
{
    // A block that once passed the check and made JUCE's reader reserve
    // room for 2,071,690,108 children.
    juce::MemoryBlock block;
    ASSERT_TRUE (
        TestPaths::fuzzCorpusFolder().getChildFile ("state/state-child-count-overflow.bin").loadFileAsData (block));
    EXPECT_FALSE (StateBlob::isWellFormed (block.getData(), block.getSize()));

    auto p = movedProcessor();
    const auto values = allValues (*p);
    const auto before = saveState (*p);
    loadState (*p, block);
    EXPECT_EQ (allValues (*p), values);
    EXPECT_EQ (saveState (*p), before);
}

TEST (SessionState, ValuesStoredAsTextAreReadWithoutJuce)
{
    // A value stored as text reaches the parameter framework, which would
    // read it with String::getDoubleValue; a long exponent overflows there.
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };
    const Case cases[] = {
        { ParamIDs::feedback, "0.6", 0.6f },
        { ParamIDs::mix, " 0.25 and more", 0.25f },
        { ParamIDs::width, "1e400", 100.0f },
        // Text that holds no number returns the parameter to its default,
        // as NaN does.
        { ParamIDs::delayTime, "abc", 450.0f },
        { ParamIDs::delayTime, "nan", 450.0f },
        { ParamIDs::delayTime, "0.01111111111111111111111111E11111105555", 450.0f },
        { ParamIDs::reverbDecay, "1E99999999999", 0.5f },
    };

    for (const auto& c : cases)
    {
        MorvaneEchoAudioProcessor p;
        juce::ValueTree tree ("PARAMS");
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", c.id }, { "value", c.stored } }), nullptr);
        loadState (p, blobOf (tree));
        EXPECT_FLOAT_EQ (getPlain (p.apvts, c.id), c.expected) << c.id << " stored as '" << c.stored << "'";
    }
}
} // namespace
