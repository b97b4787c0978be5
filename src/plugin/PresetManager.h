#pragma once

#include "core/presets/FactoryPresets.h"
#include "core/presets/PresetFileReader.h"
#include "core/presets/UserPresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

/** The factory preset bank and the user's own preset files, applied to the
    processor's parameters.

    Every call runs on the message thread: applying a preset pushes values
    through the parameters (one change gesture each), and the user store
    reads and writes the preset folder synchronously. What lies where is up
    to UserPresetStore, what a file may hold before it is parsed up to
    PresetFileReader; this class knows the file's format and the
    parameters. */
class PresetManager
{
public:
    using Preset = FactoryPreset;

    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    //==============================================================================
    /** The twelve factory presets in display order (see FactoryPresets). */
    static std::vector<Preset> makeFactoryPresets();

    const std::vector<Preset>& getFactoryPresets() const noexcept { return factoryPresets; }

    /** Applies the factory preset at `index` and returns how many parameters
        it set. An invalid index, or a preset none of whose IDs names a
        parameter, changes nothing and sets currentFactoryIndex to -1. */
    int applyFactoryPreset (int index);

    /** The factory names in bank order, then the user presets' names in the
        order the folder scan returns them. */
    juce::StringArray getPresetNames() const;

    /** One entry of the preset list as the window shows it: a factory preset
        or the user file it was listed from. */
    struct ListedPreset
    {
        /** The factory name, or the user file's name without ".xml". */
        juce::String name;
        /** The factory preset's position in the bank; -1 for a user file. */
        int factoryIndex = -1;
        /** The user preset's file; none for a factory preset. */
        juce::File file;

        bool isUserFile() const noexcept { return factoryIndex < 0; }
    };

    /** What getPresetNames() lists, with where each entry came from, from
        one scan of the folder. */
    std::vector<ListedPreset> getPresetList() const;

    //==============================================================================
    /** What applyPreset found and applied. */
    struct AppliedPreset
    {
        enum class Source
        {
            user,
            factory
        };

        Source source = Source::factory;
        /** The user preset's file name without ".xml", or the factory name. */
        juce::String name;
        /** The user preset's file; none for a factory preset. */
        juce::File file;
        /** The factory preset's position in the bank; -1 for a user preset. */
        int factoryIndex = -1;
        /** How many values were set: 0 when a user file held nothing usable. */
        int parametersSet = 0;
    };

    enum class FactoryNames
    {
        exactCase,
        /** Exactly first, then without regard to case: for names typed by hand. */
        anyCase
    };

    /** Applies the preset called `name`, user presets first: the user preset
        of that name (see UserPresetStore::find) when there is one, even if
        its file turns out to set nothing, else the factory preset of that
        name. Nothing when no preset has the name. */
    std::optional<AppliedPreset> applyPreset (const juce::String& name,
                                              FactoryNames factoryNames = FactoryNames::exactCase);

    /** Applies a listed entry: a user entry loads exactly the file it was
        listed from, whatever its name sanitises to; a factory entry loads
        the user file saving its name would write when that exists (so a
        user preset named like a factory one wins for both entries), else
        the factory preset. */
    AppliedPreset applyListedPreset (const ListedPreset& entry);

    //==============================================================================
    /** home / Library / Quillfen / MorvaneEcho / Presets / User. Created by the
        first save, never by a listing. */
    juce::File getUserPresetDir() const;

    /** The *.xml files directly inside the folder, sorted by file name without
        regard to case; empty when there is no folder. */
    juce::Array<juce::File> getUserPresetFiles() const;

    /** Writes every parameter's plain value to the preset's file, replacing an
        existing file in one step. False when nothing was written, in which case
        any existing file of that name is left as it was. */
    bool saveUserPreset (const juce::String& name);

    /** saveUserPreset(), saying in a few words why nothing was written. */
    juce::Result trySaveUserPreset (const juce::String& name);

    /** Applies the values found in a preset file and returns how many it set.
        Anything unreadable applies nothing; unknown IDs are skipped, values
        are clamped to their ranges. */
    int loadUserPreset (const juce::File& file);

    /** Deletes the preset file for `name`; false when there was none to delete. */
    bool deleteUserPreset (const juce::String& name);

    /** Deletes the file a listed entry stands for: a user entry's own file,
        never another that its name would sanitise to; for a factory entry,
        the user file of the same name. False when there was none to
        delete. */
    bool deleteListedPreset (const ListedPreset& entry);

    //==============================================================================
    /** The name a preset is stored under: trimmed, with "/", ":" and "\"
        replaced by "_". */
    static juce::String sanitisedName (const juce::String& name);

    /** The file that saving or deleting `name` uses, always a direct child of
        the preset folder; an invalid File when the name is empty once
        sanitised. */
    juce::File getUserPresetFile (const juce::String& name) const;

    /** See PresetFileReader: larger files, or files with more '<', are not
        parsed at all. */
    static constexpr juce::int64 maxPresetFileBytes = PresetFileReader::maxFileBytes;
    static constexpr int maxMarkupOpenings = PresetFileReader::maxMarkupOpenings;

private:
    /** One entry read from a file, collected before anything is applied. */
    struct KV
    {
        juce::String id;
        double value = 0.0;
    };

    AppliedPreset applyUserFile (const juce::File& file);
    /** `index` must be a valid position in the bank. */
    AppliedPreset applyFactoryPresetAt (int index);

    /** The document saveUserPreset writes, as text; empty when it cannot be made. */
    juce::String documentText (const juce::String& storedName) const;

    /** The entries of a preset file, in file order; empty for anything unreadable. */
    static std::vector<KV> readEntries (const juce::File& file);

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> factoryPresets;

public:
    /** Position of the factory preset last applied with effect, -1 for none.
        Only applyFactoryPreset changes it. */
    int currentFactoryIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
