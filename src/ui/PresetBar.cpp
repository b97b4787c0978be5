#include "PresetBar.h"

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
    listed = presets.getPresetList();

    list.clear (juce::dontSendNotification);

    // An item's ID is its place in the list, so the factory bank always holds
    // IDs 1 to 12 whatever the user folder contains.
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].name.isNotEmpty())
            list.addItem (listed[i].name, static_cast<int> (i) + 1);

    // Never notifies: refreshing must not apply a preset.
    if (presets.currentFactoryIndex >= 0)
        list.setSelectedId (presets.currentFactoryIndex + 1, juce::dontSendNotification);
    else if (! listed.empty())
        list.setSelectedId (1, juce::dontSendNotification);
}

const PresetManager::ListedPreset* PresetBar::shownEntry() const
{
    const auto id = list.getSelectedId();
    return id > 0 && static_cast<size_t> (id) <= listed.size() ? &listed[static_cast<size_t> (id) - 1] : nullptr;
}

void PresetBar::presetPicked()
{
    if (const auto* entry = shownEntry())
        presets.applyListedPreset (*entry);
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

                                     if (name.isEmpty())
                                         return;

                                     if (const auto saved = bar->presets.trySaveUserPreset (name); saved.wasOk())
                                         bar->refresh();
                                     else
                                         bar->reportSaveFailure (name, saved.getErrorMessage());
                                 }),
                             true);
}

void PresetBar::confirmAndDeleteShownPreset()
{
    const auto* shown = shownEntry();

    if (shown == nullptr || shown->name.trim().isEmpty())
        return;

    // The entry is kept as it is now: the list may be refreshed while the
    // question is open, and the answer is about what was shown.
    const auto entry = *shown;
    const auto name = entry.name;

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
                                 [bar, dialog, entry] (int result)
                                 {
                                     if (result == 1 && bar != nullptr && dialog != nullptr)
                                         bar->deletePreset (entry);
                                 }),
                             true);
}

void PresetBar::deletePreset (const PresetManager::ListedPreset& entry)
{
    if (presets.deleteListedPreset (entry))
    {
        refresh();
        list.setSelectedId (1, juce::dontSendNotification);
        list.repaint();
        return;
    }

    // Factory presets have no file; a user file may also have gone meanwhile.
    showWarning ("Delete Preset", "Could not delete \"" + entry.name + "\".\n(Factory preset or file not found)");
}

void PresetBar::reportSaveFailure (const juce::String& name, const juce::String& reason)
{
    // The dialog has closed by now: without a word the user would believe
    // the preset is kept.
    showWarning ("Save Preset", "Could not save \"" + name + "\".\n(" + reason + ")");
}

void PresetBar::showWarning (const juce::String& title, const juce::String& message)
{
    // The box is given a callback, even one with nothing to do: without
    // one, JUCE 8 shows it in a nested modal loop wherever modal loops are
    // compiled in, stalling the host's message thread until it is closed.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  [] (int) {});
}
