#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/EditorDecoration.h"
#include "ui/PluginEditor.h"

#include <memory>
#include <thread>
#include <vector>

/** What the editor tests may see of the editor's private state. Declared a
    friend by the editor; nothing outside tests/ui uses it. */
struct MorvaneEditorTestAccess
{
    using Editor = MorvaneEchoAudioProcessorEditor;

    struct Child
    {
        const char* name;
        juce::Component* component;
    };

    /** Every child the editor adds, in the order it must add them. */
    static std::vector<Child> childrenInAddOrder (Editor& e)
    {
        return { { "delayTimeSlider", &e.delayTimeSlider },
                 { "syncEnabledButton", &e.syncEnabledButton },
                 { "feedbackSlider", &e.feedbackSlider },
                 { "delayToneSlider", &e.delayToneSlider },
                 { "mixSlider", &e.mixSlider },
                 { "widthSlider", &e.widthSlider },
                 { "crossfeedSlider", &e.crossfeedSlider },
                 { "chaosAmountSlider", &e.chaosAmountSlider },
                 { "chaosAmountLabel", &e.chaosAmountLabel },
                 { "outputTrimSlider", &e.outputTrimSlider },
                 { "outputTrimLabel", &e.outputTrimLabel },
                 { "chaosModeButton", &e.chaosModeButton },
                 { "delayTimeLabel", &e.delayTimeLabel },
                 { "feedbackLabel", &e.feedbackLabel },
                 { "delayToneLabel", &e.delayToneLabel },
                 { "mixLabel", &e.mixLabel },
                 { "widthLabel", &e.widthLabel },
                 { "crossfeedLabel", &e.crossfeedLabel },
                 { "delaySectionLabel", &e.delaySectionLabel },
                 { "reverbOnDryButton", &e.reverbOnDryButton },
                 { "reverbMixSlider", &e.reverbMixSlider },
                 { "reverbDecaySlider", &e.reverbDecaySlider },
                 { "reverbToneSlider", &e.reverbToneSlider },
                 { "reverbWidthSlider", &e.reverbWidthSlider },
                 { "plateSectionLabel", &e.plateSectionLabel },
                 { "reverbMixLabel", &e.reverbMixLabel },
                 { "reverbDecayLabel", &e.reverbDecayLabel },
                 { "reverbToneLabel", &e.reverbToneLabel },
                 { "reverbWidthLabel", &e.reverbWidthLabel },
                 { "presetLabel", &e.presetLabel },
                 { "presetCombo", &e.presetCombo },
                 { "savePresetButton", &e.savePresetButton },
                 { "deletePresetButton", &e.deletePresetButton } };
    }

    static juce::Component* child (Editor& e, const juce::String& name)
    {
        for (const auto& c : childrenInAddOrder (e))
            if (name == c.name)
                return c.component;

        return nullptr;
    }

    static juce::Slider& slider (Editor& e, const juce::String& name)
    {
        return *dynamic_cast<juce::Slider*> (child (e, name));
    }

    static juce::TextButton& button (Editor& e, const juce::String& name)
    {
        return *dynamic_cast<juce::TextButton*> (child (e, name));
    }

    static bool timeKnobBoundToDivision (Editor& e) { return e.timeKnob.boundToDivision(); }
    static bool timeKnobBoundToMilliseconds (Editor& e) { return e.timeKnob.boundToMilliseconds(); }
    static int timerInterval (Editor& e) { return e.getTimerInterval(); }
    static int themeIndex (Editor& e) { return e.uiThemeIndex; }
    static MorvaneLookAndFeel& lookAndFeel (Editor& e) { return e.lookAndFeel; }

    static juce::Rectangle<int> headerBounds (Editor& e) { return e.backdrop.headerBounds(); }
    static const juce::Image& logoImage (Editor& e) { return e.backdrop.logoImage(); }
    static const juce::Image& titleImage (Editor& e) { return e.backdrop.titleImage(); }
    static const juce::Image& backgroundImage (Editor& e) { return e.backdrop.backgroundImage(); }
    static const juce::Image& glitterImage (Editor& e) { return e.backdrop.glitterImage(); }
    static juce::Point<int> glitterSize (Editor& e) { return e.backdrop.glitterSize(); }
    static void regenerateGlitter (Editor& e, juce::Rectangle<int> area) { e.backdrop.regenerateGlitter (area); }

    static juce::Rectangle<int> touchGlowBounds (Editor& e) { return e.backdrop.touchGlowBounds(); }
    static float touchGlowLevel (Editor& e) { return e.backdrop.touchGlowLevel(); }
    static void tick (Editor& e) { e.timerCallback(); }
};

namespace EditorTesting
{
/** An editor as the host gets it, from the processor's createEditor. */
inline std::unique_ptr<MorvaneEchoAudioProcessorEditor> openEditor (MorvaneEchoAudioProcessor& p)
{
    return std::unique_ptr<MorvaneEchoAudioProcessorEditor> (
        dynamic_cast<MorvaneEchoAudioProcessorEditor*> (p.createEditor()));
}

//==============================================================================
/** Lets queued messages (clicks, combo changes, dialog results) and timers
    run, as the host's event loop would between user actions. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps until `done` holds; false if it still does not after the timeout. */
template <typename Predicate>
bool pumpUntil (Predicate&& done, int timeoutMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        pumpMessages (5);
    }

    return true;
}

/** A button press as a user's click delivers it: queued, then handled. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (20);
}

/** Sets a parameter from a thread other than the message thread, as host
    automation arriving on the audio thread does. Attachments then only
    queue their update; nothing in the window changes until messages run. */
inline void automateFromAudioThread (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    std::thread (
        [&]
        {
            auto* param = state.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        })
        .join();
}

//==============================================================================
/** The label a slider shows its value in and takes typed values from. */
inline juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

enum class Commit
{
    returnKey,
    closeEditor
};

/** Types into a value box the way a user does: opens its text editor,
    replaces the text, then either presses return or leaves the editor,
    which keeps what was typed. */
inline void typeInto (juce::Slider& slider, const juce::String& text, Commit commit)
{
    auto* box = valueBox (slider);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    jassert (editor != nullptr);
    editor->setText (text, false);

    if (commit == Commit::returnKey)
    {
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpUntil ([box] { return ! box->isBeingEdited(); });
    }
    else
    {
        box->hideEditor (false);
    }
}

//==============================================================================
/** The dialog in front, if the front modal component is one. */
inline juce::AlertWindow* frontDialog()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
}

inline juce::AlertWindow* waitForDialog()
{
    pumpUntil ([] { return frontDialog() != nullptr; });
    return frontDialog();
}

inline std::vector<juce::TextButton*> dialogButtons (juce::AlertWindow& dialog)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    return buttons;
}

/** The dialog's message. An alert window gives it away only through its
    accessible description, which puts the title in front. */
inline juce::String dialogMessage (juce::AlertWindow& dialog)
{
    const auto description = dialog.getDescription();
    const auto prefix = dialog.getName() + ". ";
    return description.startsWith (prefix) ? description.substring (prefix.length()) : description;
}

/** Clicks the dialog's button with this text and waits until the dialog has
    delivered its result and gone. False if there is no such button. */
inline bool answer (juce::AlertWindow& dialog, const juce::String& buttonText)
{
    const juce::Component::SafePointer<juce::AlertWindow> window (&dialog);

    for (auto* button : dialogButtons (dialog))
    {
        if (button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return pumpUntil ([&window] { return window == nullptr; });
        }
    }

    return false;
}

/** Dismisses whatever modal windows are still up; true if there were any. */
inline bool dismissAllDialogs()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto hadAny = modal.cancelAllModalComponents();
    pumpUntil ([&modal] { return modal.getNumModalComponents() == 0; });
    pumpMessages (10);
    return hadAny;
}
} // namespace EditorTesting
