#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** One factory preset: its display name and the (parameter ID, plain value)
    assignments it makes, applied in list order. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> params;
};

/** The factory bank as plain data. It needs nothing beyond juce_core, so
    code that sets parameters by other means than the processor's own state
    (a test host driving the built plug-in, say) can apply the same bank. */
namespace FactoryPresets
{
/** The twelve factory presets in display order. Values are kept exactly as
    designed, even where they lie outside a parameter's range; applying them
    clamps. */
std::vector<FactoryPreset> make();

/** Position of the first preset in `bank` called `name`, exactly or, when
    asked, without regard to case; -1 for none. */
int indexOf (const std::vector<FactoryPreset>& bank, const juce::String& name, bool ignoringCase = false);
} // namespace FactoryPresets
