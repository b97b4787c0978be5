#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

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

    /** Applies the preset the list shows, by its name. */
    void presetPicked();

    /** Asks for a name, then saves the current settings under it. */
    void askForPresetNameAndSave();

    /** Asks first, then deletes the user preset the list shows. */
    void confirmAndDeleteShownPreset();

private:
    void deletePreset (const juce::String& name);

    PresetManager& presets;
    juce::Label& caption;
    juce::ComboBox& list;
    juce::TextButton& saveButton;
    juce::TextButton& deleteButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
