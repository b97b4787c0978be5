#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The factory preset bank and the user's own preset files.

    Every call runs on the message thread: applying a preset pushes values
    through the parameters (one change gesture each), and the user store
    reads and writes the preset folder synchronously. The store keeps
    nothing in memory, so every listing sees what other instances saved. */
class PresetManager
{
public:
    using Preset = FactoryPreset;

    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    //==============================================================================
    /** The twelve factory presets in display order (see FactoryPresets). */
    static std::vector<Preset> makeFactoryPresets();

    const std::vector<Preset>& getFactoryPresets() const noexcept { return factoryPresets; }

    /** Applies the factory preset at `index`. An invalid index, or a preset none
        of whose IDs names a parameter, changes nothing and sets
        currentFactoryIndex to -1. */
    void applyFactoryPreset (int index);

    /** The factory names in bank order, then the user presets' names in the
        order the folder scan returns them. */
    juce::StringArray getPresetNames() const;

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

    /** Applies the values found in a preset file. Anything unreadable applies
        nothing; unknown IDs are skipped, values are clamped to their ranges. */
    void loadUserPreset (const juce::File& file);

    /** Deletes the preset file for `name`; false when there was none to delete. */
    bool deleteUserPreset (const juce::String& name);

    //==============================================================================
    /** The name a preset is stored under: trimmed, with "/", ":" and "\"
        replaced by "_". */
    static juce::String sanitisedName (const juce::String& name);

    /** The file that saving or deleting `name` uses, always a direct child of
        the preset folder; an invalid File when the name is empty once
        sanitised. */
    juce::File getUserPresetFile (const juce::String& name) const;

    /** Files larger than this, or with more '<' than maxMarkupOpenings, are
        not parsed at all. A preset is about a kilobyte with a few dozen tags,
        while the XML parser recurses once per nesting level and a megabyte of
        distinct attribute names keeps it busy for seconds. */
    static constexpr juce::int64 maxPresetFileBytes = 64 * 1024;
    static constexpr int maxMarkupOpenings = 1024;

private:
    /** One entry read from a file, collected before anything is applied. */
    struct KV
    {
        juce::String id;
        double value = 0.0;
    };

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> factoryPresets;

public:
    /** Position of the factory preset last applied with effect, -1 for none.
        Only applyFactoryPreset changes it. */
    int currentFactoryIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
