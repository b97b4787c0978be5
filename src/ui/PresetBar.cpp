#include "PresetBar.h"

#include "presets/PresetManager.h"

PresetBar::PresetBar (PresetManager& store,
                      juce::Label& captionLabel,
                      juce::ComboBox& presetList,
                      juce::TextButton& save,
                      juce::TextButton& remove)
    : presets (store), caption (captionLabel), list (presetList), saveButton (save), deleteButton (remove)
{
}

PresetBar::~PresetBar() = default;

void PresetBar::addTo (juce::Component& window)
{
    window.addAndMakeVisible (caption);
    caption.setText ("Preset", juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centredRight);

    window.addAndMakeVisible (list);
    list.setJustificationType (juce::Justification::centredLeft);
    list.onChange = [this] { presetPicked(); };
    refresh();

    window.addAndMakeVisible (saveButton);
    saveButton.setButtonText ("Save");
    saveButton.onClick = [this] { askForPresetNameAndSave(); };

    window.addAndMakeVisible (deleteButton);
    deleteButton.setButtonText ("Delete");
    deleteButton.onClick = [this] { confirmAndDeleteShownPreset(); };
}

//==============================================================================
void PresetBar::refresh()
{
    const auto names = presets.getPresetNames();

    list.clear (juce::dontSendNotification);

    // An item's ID is its place in the list, so the factory bank always holds
    // IDs 1 to 12 whatever the user folder contains.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            list.addItem (names[i], i + 1);

    // Never notifies: refreshing must not apply a preset.
    if (presets.currentFactoryIndex >= 0)
        list.setSelectedId (presets.currentFactoryIndex + 1, juce::dontSendNotification);
    else if (! names.isEmpty())
        list.setSelectedId (1, juce::dontSendNotification);
}

void PresetBar::presetPicked()
{
    if (list.getSelectedId() <= 0)
        return;

    // Resolved by the shown name, user presets first: a user preset named
    // like a factory one is what both entries of that name load.
    presets.applyPreset (list.getText().trim());
}

//==============================================================================
void PresetBar::askForPresetNameAndSave()
{
    auto* window =
        new juce::AlertWindow ("Save user preset", "Enter a name:", juce::MessageBoxIconType::NoIcon, nullptr);
    window->addTextEditor ("name", "My Preset", {}, false);
    window->addButton ("Save", 1);
    window->addButton ("Cancel", 0);

    // The host may close the plug-in window while the question is open; its
    // answer must then be dropped, since the bar it would act on is gone.
    const juce::WeakReference<PresetBar> bar (this);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar, dialog] (int result)
                                 {
                                     if (result != 1 || bar == nullptr || dialog == nullptr)
                                         return;

                                     const auto name = dialog->getTextEditorContents ("name").trim();

                                     if (name.isNotEmpty() && bar->presets.saveUserPreset (name))
                                         bar->refresh();
                                 }),
                             true);
}

void PresetBar::confirmAndDeleteShownPreset()
{
    const auto name = list.getText().trim();

    if (name.isEmpty())
        return;

    auto* window = new juce::AlertWindow ("Delete Preset",
                                          "Delete \"" + name + "\" ?\nThis cannot be undone.",
                                          juce::MessageBoxIconType::WarningIcon,
                                          nullptr);
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0);

    const juce::WeakReference<PresetBar> bar (this);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar, dialog, name] (int result)
                                 {
                                     if (result == 1 && bar != nullptr && dialog != nullptr)
                                         bar->deletePreset (name);
                                 }),
                             true);
}

void PresetBar::deletePreset (const juce::String& name)
{
    if (presets.deleteUserPreset (name))
    {
        refresh();
        list.setSelectedId (1, juce::dontSendNotification);
        list.repaint();
        return;
    }

    // Factory presets have no file; a user file may also have gone meanwhile.
    // The box is given a callback, even one with nothing to do: without
    // one, JUCE 8 shows it in a nested modal loop wherever modal loops are
    // compiled in, stalling the host's message thread until it is closed.
    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle ("Delete Preset")
            .withMessage ("Could not delete \"" + name + "\".\n(Factory preset or file not found)")
            .withButton ("OK"),
        [] (int) {});
}
