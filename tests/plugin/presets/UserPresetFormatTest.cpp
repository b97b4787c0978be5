// The preset file's format: the exact text a save writes, the rules by
// which a load finds its list and reads its entries, a round trip of every
// value, and a state that lacks some of the parameters.

#include "UserPresetStoreFixture.h"

#include <gtest/gtest.h>

using namespace PresetStoreTesting;

namespace
{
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
    // A preset name and the exact root-element lines a save must produce for it.
    struct Case
    {
        juce::String name;
        std::string rootLines;
    };

    // The second name's ampersand, quotes and angle brackets become entities. Its length pushes
    // version onto a second line, aligned under name.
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
        // Saved from a fresh processor, so the parameter list is always defaultParamsText. The
        // file name is the preset name plus .xml, unescaped.
        ASSERT_TRUE (presets().saveUserPreset (c.name));
        // Compares the whole file: the declaration, a blank line, the root and the list, with CRLF
        // line ends throughout.
        EXPECT_EQ (readBytes (presetFile (c.name + ".xml")),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + c.rootLines + defaultParamsText);
    }
}

TEST_F (PresetStoreTest, LoaderFindsItsListAndReadsEntriesByTheirRules)
{
    struct Case
    {
        // label names the case in the trace; xml is the whole file text.
        const char* label;
        std::string xml;
        std::vector<std::pair<const char*, float>> applied; // in order; the last value of an ID stays
    };

    using namespace ParamIDs;
    // Worked readings from the cases below. An id with no value reads 0 and clamps to each low
    // end: delayTime 1, reverbDecay 0.1. inf clamps feedback to 0.95, -inf clamps outputTrim to
    // -12, and 1e400 clamps crossfeed to 100. 0.5abc reads its leading 0.5, while abc, nan and
    // empty text read 0. 0.2&#x35; decodes to 0.25. Width 150 clamps to 100, chaosMode 7 to 1 and
    // noteDivision -3 to 0. A repeated mix applies twice, 0.1 then 0.75.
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

    // An exponent of 2147483647 still fits an int, so 1e2147483647 is a huge number that clamps
    // feedback to 0.95. One more, 2147483648, turns width's text into 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Every parameter starts at 0.6 normalised, so any value a case does not list must come
        // through unchanged.
        for (const auto* id : ParamIDs::hostOrder)
            processor->apvts.getParameter (id)->setValueNotifyingHost (0.6f);

        auto expected = plainValues (*processor);
        std::vector<juce::String> expectedGestures;
        // The last value listed for an ID becomes its expected plain value. Each entry, repeats
        // included, expects its own gesture.
        for (const auto& [id, value] : c.applied)
        {
            expected[id] = value;
            expectedGestures.push_back (id);
        }

        HostEventRecorder recorder (*processor);
        loadText (c.xml);

        EXPECT_EQ (recorder.gesturesBegun(), expectedGestures);
        // Every begun gesture must also end, one end per applied entry.
        EXPECT_EQ (recorder.gesturesEnded(), static_cast<int> (expectedGestures.size()));

        // Checks every parameter, listed or not, each within a small tolerance.
        for (const auto& [id, value] : plainValues (*processor))
            EXPECT_NEAR (value, expected[id], 1.0e-4f) << id;
    }
}

TEST_F (PresetStoreTest, RoundTripRestoresEveryPlainValueExactly)
{
    // Factory preset 3 goes first. The final check then shows that saving, setting parameters and
    // loading a user preset leave currentFactoryIndex alone.
    presets().applyFactoryPreset (3);

    std::vector<juce::String> fileOrder;
    // The order entries take in a saved file, the same as in defaultParamsText; loading applies
    // them in that order.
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
        // Random normalised values, turned into plain ones by each range, become the state to
        // save.
        setAllNormalised (*processor, random);
        const auto saved = plainValues (*processor);
        ASSERT_TRUE (presets().saveUserPreset ("Round trip"));

        // The same generator continues and gives different values. The assert below makes sure the
        // load has something to restore.
        setAllNormalised (*processor, random);
        ASSERT_NE (plainValues (*processor), saved);

        HostEventRecorder recorder (*processor);
        presets().loadUserPreset (presetFile ("Round trip.xml"));

        // Exact equality, with no tolerance: each float is written as a double with enough digits,
        // as 0.35 becomes 0.3499999940395355, and reads back to the same float.
        EXPECT_EQ (plainValues (*processor), saved);
        EXPECT_EQ (recorder.gesturesBegun(), fileOrder);
        // Seventeen gestures, one per parameter in the file.
        EXPECT_EQ (recorder.gesturesEnded(), 17);
    }

    EXPECT_EQ (presets().currentFactoryIndex, 3);
}

TEST_F (PresetStoreTest, ParametersTheStateLacksAreSkipped)
{
    // Builds a layout of plain 0-to-1 float parameters, each with default 0.5, one per ID.
    auto layoutOf = [] (std::vector<juce::String> ids)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto& id : ids)
            layout.add (
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, id, 0.0f, 1.0f, 0.5f));
        return layout;
    };

    // Only mix is a parameter the factory presets and preset files use; volume is not.
    StubProcessor partial (layoutOf ({ ParamIDs::mix, "volume" }));
    PresetManager manager (partial.apvts);
    // Preset 0 sets mix, the one parameter this stub shares with the bank, so the preset counts as
    // applied and becomes current.
    manager.applyFactoryPreset (0);
    EXPECT_EQ (manager.currentFactoryIndex, 0);
    // Mix moves from the stub's default of 0.5 to 0.35.
    EXPECT_NEAR (partial.apvts.getRawParameterValue (ParamIDs::mix)->load(), 0.35f, 1.0e-6f);

    // The saved list holds only mix, since volume is not among the IDs the store writes.
    ASSERT_TRUE (manager.saveUserPreset ("Partial"));
    const auto xml = juce::XmlDocument::parse (presetFile ("Partial.xml"));
    ASSERT_NE (xml, nullptr);
    const auto* list = xml->getChildByName ("PARAMS");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 1);
    EXPECT_EQ (list->getChildElement (0)->getStringAttribute ("id"), ParamIDs::mix);

    StubProcessor unrelated (layoutOf ({ "volume" }));
    PresetManager nothingToSet (unrelated.apvts);
    // None of the preset's parameters exist here, so nothing applies and the index stays -1.
    nothingToSet.applyFactoryPreset (0);
    EXPECT_EQ (nothingToSet.currentFactoryIndex, -1);
}
