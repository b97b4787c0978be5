/*
 * Pins ParameterPresentation's preset-file parameter order and the unit suffix each parameter row
 * shows.
 */
#include "plugin/ParameterPresentation.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
TEST (ParameterPresentation, PresetFilesListReverbOnDryRightAfterThePlateSwitch)
{
    // The order is part of the preset file format.
    const char* expected[] = { "delayTime",   "feedback",    "delayTone",   "mix",          "width",     "crossfeed",
                               "chaosAmount", "chaosMode",   "syncEnabled", "noteDivision", "reverbOn",  "reverbOnDry",
                               "reverbMix",   "reverbDecay", "reverbTone",  "reverbWidth",  "outputTrim" };
    const auto order = ParameterPresentation::fileOrder();
    // ASSERT rather than EXPECT, so a length mismatch stops the test before the loop indexes
    // `expected`.
    ASSERT_EQ (order.size(), std::size (expected));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (std::string (order[i]), expected[i]) << i;
}

TEST (ParameterPresentation, UnitsOfThePlainValues)
{
    struct Case
    {
        const char* id;
        const char* unit;
    };
    // Each unit string carries its leading space; parameters with no unit expect an empty string,
    // not null.
    const Case cases[] = {
        { ParamIDs::delayTime, " ms" },  { ParamIDs::width, " %" },       { ParamIDs::crossfeed, " %" },
        { ParamIDs::reverbDecay, " s" }, { ParamIDs::outputTrim, " dB" }, { ParamIDs::mix, "" },
        { ParamIDs::feedback, "" },      { ParamIDs::reverbWidth, "" },   { ParamIDs::noteDivision, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (std::string (ParameterPresentation::rowFor (c.id).unit), c.unit) << c.id;
}
} // namespace
