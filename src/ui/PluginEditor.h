#pragma once

#include "EditorDecoration.h"
#include "MorvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class MorvaneEchoAudioProcessor;

/** The plug-in window: a fixed 700 x 570 panel of knobs, toggles and the
    preset bar, attached to the processor's parameters, over a painted
    background with artwork, sparkles, panel frames and a glow that follows
    the control last touched.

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

    /** Size the glitter image was built for; -1 x -1 forces a rebuild. */
    struct GlitterSize
    {
        int width = -1, height = -1;
    };

    void timerCallback() override;

    void installValueFormatters();
    void updateTimeSliderForSync (bool sync);
    void bindTimeKnob (bool sync);
    void showChaosModeText (bool insane);

    void refreshPresetCombo();
    void presetPicked();
    void askForPresetNameAndSave();
    void confirmAndDeleteShownPreset();
    void deletePreset (const juce::String& name);

    void setUpKnob (juce::Slider&, const juce::String& title);
    void letGoOf (juce::Slider&);
    void setUpCaption (juce::Label&, const juce::String& text);
    void setUpToggle (juce::TextButton&, const juce::String& text);
    int toggleWidth (juce::TextButton&, int maxWidth);

    void regenerateGlitter (juce::Rectangle<int> area);
    void paintBackdrop (juce::Graphics&);
    juce::Image backdropFor (float pixelScale);
    void startTouchGlow (juce::Rectangle<int> area, int margin);
    void startKnobGlow (juce::Slider&);
    void decayTouchGlow();
    void applyPresetComboColours();

    //==============================================================================
    MorvaneEchoAudioProcessor& audioProcessor;

    int uiThemeIndex = 0;
    MorvaneLookAndFeel lookAndFeel;

    juce::Slider delayTimeSlider, feedbackSlider, delayToneSlider, mixSlider, widthSlider;
    std::unique_ptr<SliderAttachment> delayTimeAttachment, feedbackAttachment, mixAttachment, widthAttachment,
        delayToneAttachment;

    juce::Slider crossfeedSlider;
    juce::Label crossfeedLabel;
    std::unique_ptr<SliderAttachment> crossfeedAttachment;
    juce::TextButton syncEnabledButton;
    std::unique_ptr<ButtonAttachment> syncEnabledAttachment;
    std::unique_ptr<SliderAttachment> noteDivisionAttachment;

    juce::Label delayTimeLabel, feedbackLabel, delayToneLabel, mixLabel, widthLabel;

    juce::Slider chaosAmountSlider;
    juce::Label chaosAmountLabel, delaySectionLabel;
    juce::TextButton chaosModeButton;
    std::atomic<float>* chaosModeValue = nullptr;
    std::unique_ptr<SliderAttachment> chaosAmountAttachment;

    // What the timer saw at its last tick. Each window keeps its own: several
    // instances can be open at once, each with its own sync state.
    bool lastSync = false;
    int lastDiv = -1;
    // The knob between its drag's start and end, if any.
    juce::Slider* heldKnob = nullptr;

    juce::Slider reverbMixSlider, reverbDecaySlider, reverbToneSlider, reverbWidthSlider;
    juce::Label plateSectionLabel, reverbMixLabel, reverbDecayLabel, reverbToneLabel, reverbWidthLabel;
    std::unique_ptr<SliderAttachment> reverbMixAttachment;
    juce::TextButton reverbOnDryButton;
    std::unique_ptr<ButtonAttachment> reverbOnDryAttachment;

    juce::Slider outputTrimSlider;
    juce::Label outputTrimLabel;
    std::unique_ptr<SliderAttachment> outputTrimAttachment, reverbDecayAttachment, reverbToneAttachment,
        reverbWidthAttachment;

    // Painting state.
    juce::Image logoImage, titleImage, backgroundImage, glitterImage;
    GlitterSize glitterSize;
    // Everything paint() draws behind the controls, rendered once and shared
    // by every editor of the same size and colours.
    juce::Image backdropImage;
    juce::int64 backdropKey = 0;
    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> touchGlowBounds;
    float touchGlowLevel = 0.0f;

    // Preset bar.
    juce::Label presetLabel;
    juce::ComboBox presetCombo;
    juce::TextButton savePresetButton, deletePresetButton;

    friend struct MorvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneEchoAudioProcessorEditor)
};
