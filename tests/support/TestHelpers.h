#pragma once

#include "AudioTestHelpers.h"
#include "TestPaths.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TestHelpers
{
/** Points HOME at a fresh scratch folder under the build tree for as long
    as it lives, so no test reads or writes the real user's preset folder
    (JUCE reads HOME on every call on Linux). Restores HOME and removes the
    folder when it goes. Unique per instance, since test processes may run
    side by side. */
/** Creates a folder and any missing parents. ctest runs test programs side
    by side, and two of them creating the same parent at once makes one
    mkdir fail with "exists" half way: a few tries see the path through. */
inline bool createFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 5 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}

class ScopedHome
{
public:
    explicit ScopedHome (const juce::String& area)
        : folder (TestPaths::outputFolder().getChildFile (area).getChildFile (juce::Uuid().toString()))
    {
        createFolder (folder);
        if (const auto* previous = std::getenv ("HOME"))
            savedHome = previous;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (savedHome.has_value())
            setenv ("HOME", savedHome->c_str(), 1);
        else
            unsetenv ("HOME");

        // Not deleteRecursively(): JUCE's directory iterator overruns the
        // heap on a name that is not UTF-8, and some tests leave such names.
        std::error_code error;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** True when the folder exists and HOME names it. */
    bool isInEffect() const
    {
        const auto* home = std::getenv ("HOME");
        return folder.isDirectory() && home != nullptr && juce::File (home) == folder;
    }

private:
    juce::File folder;
    std::optional<std::string> savedHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

/** Sets a parameter to a plain (denormalised) value, as a preset would. */
using Parameters::setPlain;

inline float getPlain (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

/** A play head that reports a fixed tempo, or no tempo at all. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};

} // namespace TestHelpers
