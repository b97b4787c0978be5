#pragma once

#include "EditorBackdrop.h"
#include "MorvaneLookAndFeel.h"
#include "PresetBar.h"
#include "TimeKnobBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class MorvaneEchoAudioProcessor;

/** The plug-in window: a fixed 700 x 570 panel of knobs, toggles and the
    preset bar, attached to the processor's parameters, over a painted
    background with artwork, sparkles, panel frames and a glow that follows
    the control last touched.

    The window holds its controls and lays them out; the knobs are set up
    and attached from the parameter table. Three helpers do the rest: the
    time knob's binding (TimeKnobBinding), the preset bar's answers
    (PresetBar) and the painting behind and over the controls
    (EditorBackdrop).

    Members are declared in the order they must be built: the look-and-feel
    before every component so it outlives them, each attachment after the
    control it binds so it is destroyed first. */
class MorvaneEchoAudioProcessorEditor final
    : public juce::AudioProcessorEditor
    , private juce::Timer
{
public:
    explicit MorvaneEchoAudioProcessorEditor (MorvaneEchoAudioProcessor&);
    ~MorvaneEchoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Installs the window's theme, records its index in the plug-in state
        and recolours what the theme does not reach on its own. */
    void applyThemeByIndex();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    /** A knob of the window and the caption that names it. */
    struct Knob
    {
        const char* id;
        juce::Slider& slider;
        juce::Label& caption;
        const char* captionText;
        /** The knob's accessible title; the chaos and output knobs have none. */
        const char* title;
    };

    void timerCallback() override;

    /** Every knob, in host order. */
    std::array<Knob, 12> knobs();
    Knob knobFor (const char* id);
    void addKnob (const char* id);
    void addCaption (const char* id);
    void attachParameters();
    void installValueFormatters();
    void showChaosModeText (bool insane);

    void setUpKnob (juce::Slider&, const juce::String& title);
    void setUpCaption (juce::Label&, const juce::String& text);
    void setUpToggle (juce::TextButton&, const juce::String& text);
    int toggleWidth (juce::TextButton&, int maxWidth);
    void applyPresetComboColours();

    //==============================================================================
    MorvaneEchoAudioProcessor& audioProcessor;

    int uiThemeIndex = 0;
    MorvaneLookAndFeel lookAndFeel;

    juce::Slider delayTimeSlider, feedbackSlider, delayToneSlider, mixSlider, widthSlider;

    juce::Slider crossfeedSlider;
    juce::Label crossfeedLabel;
    juce::TextButton syncEnabledButton;
    std::unique_ptr<ButtonAttachment> syncEnabledAttachment;
    // The time knob's attachments, the held knob and what the timer last saw.
    TimeKnobBinding timeKnob;

    juce::Label delayTimeLabel, feedbackLabel, delayToneLabel, mixLabel, widthLabel;

    juce::Slider chaosAmountSlider;
    juce::Label chaosAmountLabel, delaySectionLabel;
    juce::TextButton chaosModeButton;
    std::atomic<float>* chaosModeValue = nullptr;

    juce::Slider reverbMixSlider, reverbDecaySlider, reverbToneSlider, reverbWidthSlider;
    juce::Label plateSectionLabel, reverbMixLabel, reverbDecayLabel, reverbToneLabel, reverbWidthLabel;
    juce::TextButton reverbOnDryButton;

    juce::Slider outputTrimSlider;
    juce::Label outputTrimLabel;

    // Every other control's attachment, made in host order.
    std::vector<std::unique_ptr<SliderAttachment>> knobAttachments;
    std::unique_ptr<ButtonAttachment> reverbOnDryAttachment;

    EditorBackdrop backdrop;

    juce::Label presetLabel;
    juce::ComboBox presetCombo;
    juce::TextButton savePresetButton, deletePresetButton;
    PresetBar presetBar;

    friend struct MorvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEchoAudioProcessorEditor)
};
