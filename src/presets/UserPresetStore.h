#pragma once

#include <juce_core/juce_core.h>

/** The user's preset folder: where it is, which files it holds, what a name
    is stored under, and replacing a file in one step. It knows nothing of
    what a preset file says (PresetManager writes and applies that) and
    keeps nothing in memory, so every listing sees what other instances
    saved.

    Needs nothing beyond juce_core, so it lives in the core. */
namespace UserPresetStore
{
/** home / Library / Quillfen / MorvaneEcho / Presets / User. Created by the
    first save, never by a listing. */
juce::File folder();

/** The *.xml files directly inside the folder, sorted by file name without
    regard to case; empty when there is no folder. */
juce::Array<juce::File> files();

/** The presets' names (file names without ".xml") in the order the folder
    scan returns them; empty when there is no folder. */
juce::StringArray namesInScanOrder();

/** The name a preset is stored under: trimmed, with "/", ":" and "\"
    replaced by "_". */
juce::String sanitisedName (const juce::String& name);

/** The file that saving or deleting `name` uses, always a direct child of
    the folder; an invalid File when the name is empty once sanitised. */
juce::File fileFor (const juce::String& name);

/** The preset file `name` refers to: the listed file whose name is exactly
    `name`, else the file saving `name` would write when that exists; an
    invalid File when neither is there. */
juce::File find (const juce::String& name);

/** Creates the folder when it is missing. A failure is not reported here:
    it shows when a file is written into it. */
void createFolder();

/** Replaces `file` with `text` as UTF-8 in one step. False when nothing
    was written, in which case `file` is left as it was; a folder is never
    replaced. */
bool replaceAtomically (const juce::File& file, const juce::String& text);

/** Deletes the preset file for `name`; false when there was none to delete. */
bool remove (const juce::String& name);
} // namespace UserPresetStore
