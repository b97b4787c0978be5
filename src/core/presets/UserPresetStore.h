#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The user's preset folder: where it is, which files it holds, what a name
    is stored under, and replacing a file in one step. It knows nothing of
    what a preset file says (PresetManager writes and applies that) and
    keeps nothing in memory, so every listing sees what other instances
    saved.

    Needs nothing beyond juce_core, so it lives in the core. */
namespace UserPresetStore
{
/** home / Library / Quillfen / MorvaneEcho / Presets / User. Created by the
    first save, never by a listing; an invalid File when there is no usable
    home folder. */
juce::File folder();

/** The *.xml files directly inside the folder, sorted by file name without
    regard to case; empty when there is no folder. */
juce::Array<juce::File> files();

/** The same files in the order the folder scan returns them. A file whose
    name is not well-formed UTF-8 is in neither list: no juce::String may
    hold its name, and it stays untouched on disk. */
std::vector<juce::File> filesInScanOrder();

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

/** Replaces `file` with `text` as UTF-8 in one step. A failure says in a
    few words why nothing was written, in which case `file` is left as it
    was; a folder is never replaced. */
juce::Result replaceAtomically (const juce::File& file, const juce::String& text);

/** Deletes the preset file for `name`; false when there was none to delete. */
bool remove (const juce::String& name);

/** Deletes `file` itself when it is a preset file directly inside the
    folder; false when it is not, or is gone. */
bool removeFile (const juce::File& file);
} // namespace UserPresetStore
