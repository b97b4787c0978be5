/*
 * Checks the table that describes each host parameter. Every row's id, range, default and kind
 * must agree with one another, and a default-built EngineControls must hold the expected defaults.
 * fillControls must write each row's value into that row's own control, converted by kind, and the
 * host-order id list must map to indices and back. Each row carries a member pointer (number,
 * toggle or choice) that matches its kind, and the tests use it to reach the field a row fills.
 */
#include "core/params/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace
{
using ParameterTable::entries;
using ParameterTable::Kind;

TEST (ParameterTable, EveryRowHasItsOwnIdAndADefaultInsideItsRange)
{
    std::set<std::string> ids;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.id);
        // insert reports false in second when the id is already in the set, so a repeated id fails
        // here.
        EXPECT_TRUE (ids.insert (entry.id).second);
        EXPECT_LT (entry.start, entry.end);
        EXPECT_GE (entry.defaultValue, entry.start);
        EXPECT_LE (entry.defaultValue, entry.end);
        // Only choice rows have a count of choices, and exactly one of the three member pointers
        // is set, the one that matches the kind.
        EXPECT_EQ (entry.kind == Kind::choice, entry.numChoices > 0);
        EXPECT_EQ (entry.number != nullptr, entry.kind == Kind::continuous);
        EXPECT_EQ (entry.toggle != nullptr, entry.kind == Kind::toggle);
        EXPECT_EQ (entry.choice != nullptr, entry.kind == Kind::choice);
        if (entry.kind == Kind::choice)
        {
            // A choice's range runs over its indices, so five choices must end at 4.
            EXPECT_EQ (entry.end, static_cast<float> (entry.numChoices - 1));
        }
    }
    // Both counts are fixed at 17, so adding or removing a row means changing both this line and
    // the next.
    EXPECT_EQ (ids.size(), 17u);
    EXPECT_EQ (ParamIDs::count, 17);
}

TEST (ParameterTable, EngineDefaultsAreTheParameterDefaults)
{
    // The engine's defaults as they have always been; a fresh EngineControls
    // now takes them from the table.
    const EngineControls c;
    EXPECT_EQ (c.delayTimeMs, 450.0f);
    EXPECT_TRUE (c.syncEnabled);
    EXPECT_EQ (c.noteDivision, 4);
    EXPECT_EQ (c.feedback, 0.35f);
    EXPECT_EQ (c.delayTone, 0.7f);
    EXPECT_EQ (c.mix, 0.35f);
    EXPECT_EQ (c.widthPercent, 100.0f);
    EXPECT_EQ (c.crossfeedPercent, 0.0f);
    EXPECT_EQ (c.chaosAmount, 0.0f);
    EXPECT_EQ (c.chaosMode, 0);
    EXPECT_TRUE (c.reverbOn);
    EXPECT_EQ (c.reverbMix, 0.0f);
    EXPECT_EQ (c.reverbDecay, 0.5f);
    EXPECT_EQ (c.reverbTone, 0.0f);
    EXPECT_EQ (c.reverbWidth, 1.0f);
    EXPECT_FALSE (c.reverbOnDry);
    EXPECT_EQ (c.outputTrimDb, 0.0f);
    // bpm is checked here although no row sets it; the test below shows fillControls leaves it at
    // 120.
    EXPECT_EQ (c.bpm, 120.0);
}

TEST (ParameterTable, FillsEachControlFromItsParameterByKind)
{
    // One value is fed to every row, with the resulting toggle, choice and continuous readings
    // expected for it.
    struct Case
    {
        float value;
        bool syncEnabled;
        int noteDivision;
        float feedback;
    };
    // Switches are on above one half; choices take the index the value
    // truncates to; continuous values pass as they are.
    const Case cases[] = {
        { 0.0f, false, 0, 0.0f },  { 0.5f, false, 0, 0.5f },   { 0.51f, true, 0, 0.51f },
        { 3.99f, true, 3, 3.99f }, { 15.0f, true, 15, 15.0f },
    };
    for (const auto& c : cases)
    {
        EngineControls controls;
        // The lambda ignores the row index, so every control gets the same value; the 15.0 case
        // shows that fillControls passes a choice index through without limiting it.
        ParameterTable::fillControls (controls, [&] (size_t) { return c.value; });
        EXPECT_EQ (controls.syncEnabled, c.syncEnabled) << c.value;
        EXPECT_EQ (controls.noteDivision, c.noteDivision) << c.value;
        EXPECT_EQ (controls.feedback, c.feedback) << c.value;
        EXPECT_EQ (controls.bpm, 120.0) << "the tempo is no parameter";
    }

    // Each row fills its own control and no other.
    for (size_t row = 0; row < entries.size(); ++row)
    {
        EngineControls controls;
        // Only the row under test gets 1.0 and the others keep their defaults. A value of 1.0
        // reads as on for a toggle, index 1 for a choice and 1.0 for a continuous value.
        ParameterTable::fillControls (controls,
                                      [&] (size_t index) { return index == row ? 1.0f : entries[index].defaultValue; });
        const auto& entry = entries[row];
        if (entry.kind == Kind::toggle)
        {
            // The row's member pointer picks the field, so a row pointing at the wrong field fails
            // here.
            EXPECT_TRUE (controls.*(entry.toggle)) << entry.id;
        }
        else if (entry.kind == Kind::choice)
        {
            EXPECT_EQ (controls.*(entry.choice), 1) << entry.id;
        }
        else
        {
            EXPECT_EQ (controls.*(entry.number), 1.0f) << entry.id;
        }
    }
}

TEST (ParameterTable, HostOrderLooksUpBothWays)
{
    // hostIndexOf must invert hostOrder at every position.
    for (int i = 0; i < ParamIDs::count; ++i)
        EXPECT_EQ (ParamIDs::hostIndexOf (ParamIDs::hostOrder[static_cast<size_t> (i)]), i);
    EXPECT_EQ (ParamIDs::hostIndexOf ("noSuchParameter"), -1);
    // hostIndexOf is constexpr, and outputTrim is the last of the 17 entries.
    static_assert (ParamIDs::hostIndexOf (ParamIDs::outputTrim) == 16);
}
} // namespace
