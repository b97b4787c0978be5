#pragma once

#include "plugin/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the window's preset bar does with the preset store: lists the
    presets, applies the one picked, and saves and deletes user presets
    through dialogs. The controls are the window's own children; the bar
    only sets them up and answers them.

    A dialog can outlive the bar: the host may close the window while a
    question is open. Its answer is then dropped. */
class PresetBar
{
public:
    PresetBar (PresetManager&,
               juce::Label& caption,
               juce::ComboBox& list,
               juce::TextButton& saveButton,
               juce::TextButton& deleteButton);
    ~PresetBar();

    /** Adds the controls to the window, in stacking order, and fills the
        list. */
    void addTo (juce::Component& window);

    /** Lists every preset and shows the last factory preset applied, or the
        first entry; never applies anything. */
    void refresh();

    /** Applies the entry the list shows: the very file a user entry was
        listed from, or the factory preset (or the user file of its name). */
    void presetPicked();

    /** Asks for a name, then saves the current settings under it. */
    void askForPresetNameAndSave();

    /** Asks first, then deletes the user preset the list shows. */
    void confirmAndDeleteShownPreset();

private:
    /** The entry the list shows, if it shows one. */
    const PresetManager::ListedPreset* shownEntry() const;

    void deletePreset (const PresetManager::ListedPreset& entry);
    void reportSaveFailure (const juce::String& name, const juce::String& reason);

    /** A warning box with one OK button that blocks nothing. */
    static void showWarning (const juce::String& title, const juce::String& message);

    PresetManager& presets;
    juce::Label& caption;
    juce::ComboBox& list;
    juce::TextButton& saveButton;
    juce::TextButton& deleteButton;

    /** What the list shows, by item ID - 1: entries are acted on by what they
        were listed from, never looked up again by their shown name, which
        two files (or a factory preset and a file) may share. */
    std::vector<PresetManager::ListedPreset> listed;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
