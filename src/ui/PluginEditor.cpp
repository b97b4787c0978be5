#include "PluginEditor.h"

#include "ValueFormatters.h"
#include "plugin/ParameterPresentation.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <string_view>

namespace
{
constexpr int editorWidth = 700;
constexpr int editorHeight = 570;
constexpr int refreshPeriodMs = 33;

/** Toggles are measured for this height, the height they are laid out at. */
constexpr int toggleHeight = 22;

/** The window's text for a value shown as `shown`. */
std::function<juce::String (double)> valueText (ParameterPresentation::Shown shown)
{
    using Shown = ParameterPresentation::Shown;

    switch (shown)
    {
        case Shown::proportionAsPercent: return ValueFormatters::percentOfUnit;
        case Shown::percent: return ValueFormatters::percent;
        case Shown::seconds: return ValueFormatters::seconds;
        case Shown::decibels: return ValueFormatters::decibels;
        case Shown::plain:
        case Shown::parameterText: break;
    }

    return ValueFormatters::plain;
}

bool sameId (const char* a, const char* b) { return std::string_view (a) == b; }
} // namespace

//==============================================================================
MorvaneEchoAudioProcessorEditor::MorvaneEchoAudioProcessorEditor (MorvaneEchoAudioProcessor& p)
    : AudioProcessorEditor (&p)
    , audioProcessor (p)
    , timeKnob (p.apvts, delayTimeSlider, syncEnabledButton)
    , backdrop (*this, lookAndFeel)
    , presetBar (p.getPresetManager(), presetLabel, presetCombo, savePresetButton, deletePresetButton)
{
    setLookAndFeel (&lookAndFeel);
    applyThemeByIndex();

    // The children are added in this order, which is also their stacking
    // order; hosts and tests rely on both.
    addKnob (ParamIDs::delayTime);

    setUpToggle (syncEnabledButton, "Sync");
    syncEnabledAttachment =
        std::make_unique<ButtonAttachment> (audioProcessor.apvts, ParamIDs::syncEnabled, syncEnabledButton);
    syncEnabledButton.onClick = [this]
    {
        timeKnob.syncToggled();
        backdrop.touchButton (syncEnabledButton);
    };
    timeKnob.bindToToggle();

    for (const auto* id : { ParamIDs::feedback,
                            ParamIDs::delayTone,
                            ParamIDs::mix,
                            ParamIDs::width,
                            ParamIDs::crossfeed,
                            ParamIDs::chaosAmount })
        addKnob (id);

    addCaption (ParamIDs::chaosAmount);
    addKnob (ParamIDs::outputTrim);
    addCaption (ParamIDs::outputTrim);

    chaosModeValue = audioProcessor.apvts.getRawParameterValue (ParamIDs::chaosMode);
    const auto insane = chaosModeValue != nullptr && static_cast<int> (chaosModeValue->load()) == 1;
    setUpToggle (chaosModeButton, {});
    chaosModeButton.setToggleState (insane, juce::dontSendNotification);
    showChaosModeText (insane);
    // No attachment: a toggle writes the two-choice parameter by hand, and the
    // timer follows changes made elsewhere.
    chaosModeButton.onClick = [this]
    {
        const auto on = chaosModeButton.getToggleState();

        if (auto* param = audioProcessor.apvts.getParameter (ParamIDs::chaosMode))
            Parameters::setPlainInGesture (*param, on ? 1.0f : 0.0f);

        showChaosModeText (on);
        backdrop.touchButton (chaosModeButton);
    };

    startTimer (refreshPeriodMs);

    for (const auto* id : { ParamIDs::delayTime,
                            ParamIDs::feedback,
                            ParamIDs::delayTone,
                            ParamIDs::mix,
                            ParamIDs::width,
                            ParamIDs::crossfeed })
        addCaption (id);

    setUpCaption (delaySectionLabel, "Delay");

    setUpToggle (reverbOnDryButton, "Rev Dry");
    reverbOnDryButton.onClick = [this] { backdrop.touchButton (reverbOnDryButton); };

    const char* const plateIds[] = {
        ParamIDs::reverbMix, ParamIDs::reverbDecay, ParamIDs::reverbTone, ParamIDs::reverbWidth
    };

    for (const auto* id : plateIds)
        addKnob (id);

    setUpCaption (plateSectionLabel, "Plate");

    for (const auto* id : plateIds)
        addCaption (id);

    // Fixed size: the limits alone give the window its bounds and its layout.
    setResizable (false, false);
    setResizeLimits (editorWidth, editorHeight, editorWidth, editorHeight);

    attachParameters();
    installValueFormatters();

    presetBar.addTo (*this);
}

MorvaneEchoAudioProcessorEditor::~MorvaneEchoAudioProcessorEditor()
{
    // A host may close the window while a knob is held. The attachments go
    // before their knobs, so the drag would end unheard and the host would
    // keep the parameter's gesture open; letting go here ends it.
    timeKnob.letGoOfHeldKnob();

    // The components must let go of the look-and-feel before it, a member,
    // is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
std::array<MorvaneEchoAudioProcessorEditor::Knob, 12> MorvaneEchoAudioProcessorEditor::knobs()
{
    // What the parameter table does not say: which control shows a
    // parameter, and the window's own short names for it.
    return { {
        { ParamIDs::delayTime, delayTimeSlider, delayTimeLabel, "Time", "Time" },
        { ParamIDs::feedback, feedbackSlider, feedbackLabel, "Feedback", "Feedback" },
        { ParamIDs::delayTone, delayToneSlider, delayToneLabel, "Tone", "Tone" },
        { ParamIDs::mix, mixSlider, mixLabel, "Mix", "Mix" },
        { ParamIDs::width, widthSlider, widthLabel, "Width", "Width" },
        { ParamIDs::crossfeed, crossfeedSlider, crossfeedLabel, "Crossfeed", "Crossfeed" },
        { ParamIDs::chaosAmount, chaosAmountSlider, chaosAmountLabel, "Chaos", "" },
        { ParamIDs::reverbMix, reverbMixSlider, reverbMixLabel, "Rev Mix", "Rev Mix" },
        { ParamIDs::reverbDecay, reverbDecaySlider, reverbDecayLabel, "Decay", "Decay" },
        { ParamIDs::reverbTone, reverbToneSlider, reverbToneLabel, "Tone", "Tone" },
        { ParamIDs::reverbWidth, reverbWidthSlider, reverbWidthLabel, "Width", "Width" },
        { ParamIDs::outputTrim, outputTrimSlider, outputTrimLabel, "Output", "" },
    } };
}

MorvaneEchoAudioProcessorEditor::Knob MorvaneEchoAudioProcessorEditor::knobFor (const char* id)
{
    for (const auto& knob : knobs())
        if (sameId (knob.id, id))
            return knob;

    // Every continuous parameter has a knob; asking for another is a bug.
    jassertfalse;
    return knobs().front();
}

void MorvaneEchoAudioProcessorEditor::addKnob (const char* id)
{
    const auto knob = knobFor (id);
    setUpKnob (knob.slider, knob.title);
}

void MorvaneEchoAudioProcessorEditor::addCaption (const char* id)
{
    const auto knob = knobFor (id);
    setUpCaption (knob.caption, knob.captionText);
}

void MorvaneEchoAudioProcessorEditor::attachParameters()
{
    // In host order. The time knob's binding attaches the delay time and the
    // note division, the sync toggle is attached with it, the chaos-mode
    // toggle writes its parameter by hand and the plate switch has no
    // control in the window.
    auto& apvts = audioProcessor.apvts;

    for (const auto& entry : ParameterTable::entries)
    {
        if (entry.kind == ParameterTable::Kind::continuous && ! sameId (entry.id, ParamIDs::delayTime))
            knobAttachments.push_back (std::make_unique<SliderAttachment> (apvts, entry.id, knobFor (entry.id).slider));
        else if (sameId (entry.id, ParamIDs::reverbOnDry))
            reverbOnDryAttachment = std::make_unique<ButtonAttachment> (apvts, entry.id, reverbOnDryButton);
    }
}

void MorvaneEchoAudioProcessorEditor::installValueFormatters()
{
    // After every attachment exists: an attachment replaces a slider's text
    // conversions with its parameter's own. Boxes without a parser of their
    // own keep the parameter's parsing, which the attachment installed. The
    // time knob is left alone: its box shows whichever parameter it is bound
    // to in that parameter's terms.
    for (const auto& knob : knobs())
    {
        if (&knob.slider == &delayTimeSlider)
            continue;

        const auto& row = ParameterPresentation::rowFor (knob.id);
        knob.slider.setTextValueSuffix ({});
        knob.slider.textFromValueFunction = valueText (row.shown);

        if (const auto typed = row.typed; typed.isSet())
            knob.slider.valueFromTextFunction = [typed] (const juce::String& text)
            { return ValueFormatters::parse (text, typed.scale, typed.low, typed.high); };

        knob.slider.updateText();
    }
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::setUpKnob (juce::Slider& slider, const juce::String& title)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 22);
    slider.setTitle (title);
    slider.onDragStart = [this, &slider]
    {
        timeKnob.knobTaken (slider);
        backdrop.touchKnob (slider);
    };
    slider.onDragEnd = [this] { timeKnob.knobLetGo(); };
}

void MorvaneEchoAudioProcessorEditor::setUpCaption (juce::Label& label, const juce::String& text)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

void MorvaneEchoAudioProcessorEditor::setUpToggle (juce::TextButton& button, const juce::String& text)
{
    addAndMakeVisible (button);

    if (text.isNotEmpty())
        button.setButtonText (text);

    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
}

int MorvaneEchoAudioProcessorEditor::toggleWidth (juce::TextButton& button, int maxWidth)
{
    // Short words get a common pill width so the toggles look alike; longer
    // ones get 14 px of padding on each side.
    const auto font = lookAndFeel.getTextButtonFont (button, toggleHeight);
    const auto textWidth = MorvaneLookAndFeel::measureTextWidth (font, button.getButtonText());

    if (textWidth < 36)
        return 64;

    return juce::jmin (textWidth + 28, maxWidth);
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::applyThemeByIndex()
{
    uiThemeIndex = Colors::defaultThemeIndex;
    lookAndFeel.applyTheme (Colors::themeForIndex (uiThemeIndex));
    audioProcessor.apvts.state.setProperty (MorvaneEchoAudioProcessor::themePropertyId, uiThemeIndex, nullptr);
    applyPresetComboColours();
    repaint();
}

void MorvaneEchoAudioProcessorEditor::applyPresetComboColours()
{
    const auto accent = lookAndFeel.vividAccent();
    const auto white = juce::Colours::white;

    presetCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff3a0f1a));
    presetCombo.setColour (juce::ComboBox::outlineColourId, Colors::withAlphaByte (accent, 0x73));
    presetCombo.setColour (juce::ComboBox::textColourId, white);
    presetCombo.setColour (juce::ComboBox::arrowColourId, Colors::withAlphaByte (white, 0xd9));

    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff300c15));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, white);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Colors::withAlphaByte (accent, 0x59));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, white);
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::resized()
{
    // Header band across the top; the output knob sits at its right end.
    backdrop.layOut ({ 20, 20, 660, 94 });
    outputTrimLabel.setBounds (572, 20, 108, 16);
    outputTrimSlider.setBounds (572, 42, 108, 72);

    // Delay group: one row of six columns with the caption above each knob.
    delaySectionLabel.setBounds (26, 120, 648, 16);

    const std::pair<juce::Label*, juce::Slider*> delayColumns[] = {
        { &delayTimeLabel, &delayTimeSlider }, { &feedbackLabel, &feedbackSlider },
        { &delayToneLabel, &delayToneSlider }, { &widthLabel, &widthSlider },
        { &crossfeedLabel, &crossfeedSlider }, { &mixLabel, &mixSlider }
    };

    for (size_t i = 0; i < std::size (delayColumns); ++i)
    {
        const auto x = 32 + static_cast<int> (i) * (89 + 20);
        delayColumns[i].first->setBounds (x, 148, 89, 16);
        delayColumns[i].second->setBounds (x, 170, 89, 72);
    }

    const auto syncWidth = toggleWidth (syncEnabledButton, 101);
    syncEnabledButton.setBounds (26 + (101 - syncWidth) / 2, 256, syncWidth, toggleHeight);

    // Reverb group: four small knobs with their captions below.
    plateSectionLabel.setBounds (396, 296, 276, 16);

    const std::pair<juce::Label*, juce::Slider*> plateColumns[] = { { &reverbDecayLabel, &reverbDecaySlider },
                                                                    { &reverbToneLabel, &reverbToneSlider },
                                                                    { &reverbWidthLabel, &reverbWidthSlider },
                                                                    { &reverbMixLabel, &reverbMixSlider } };

    for (size_t i = 0; i < std::size (plateColumns); ++i)
    {
        const auto x = 397 + static_cast<int> (i) * 70;
        plateColumns[i].second->setBounds (x, 318, 64, 64);
        plateColumns[i].first->setBounds (x, 382, 64, 16);
    }

    const auto dryWidth = toggleWidth (reverbOnDryButton, 140);
    reverbOnDryButton.setBounds (671 - dryWidth, 478, dryWidth, toggleHeight);

    // Chaos area left of the reverb group: the big knob, its mode below.
    chaosAmountLabel.setBounds (148, 294, 100, 16);
    chaosAmountSlider.setBounds (110, 316, 176, 176);

    const auto modeWidth = toggleWidth (chaosModeButton, 344);
    chaosModeButton.setBounds (26 + (344 - modeWidth) / 2, 495, modeWidth, toggleHeight);

    // Preset bar: one row centred on the window, items 8 px apart.
    auto x = 171;
    const auto place = [&x] (juce::Component& c, int y, int w, int h)
    {
        c.setBounds (x, y, w, h);
        x += w + 8;
    };
    place (presetLabel, 522, 70, 28);
    place (presetCombo, 524, 148, 25);
    place (savePresetButton, 522, 56, 28);
    place (deletePresetButton, 522, 60, 28);
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::paint (juce::Graphics& g) { backdrop.paint (g); }

void MorvaneEchoAudioProcessorEditor::paintOverChildren (juce::Graphics& g) { backdrop.paintOverChildren (g); }

void MorvaneEchoAudioProcessorEditor::timerCallback()
{
    // Controls that follow parameter changes made elsewhere are brought in
    // step before the glow fades, so one tick shows a consistent window.
    // Attachments follow their parameters too, but only once their own
    // update message arrives when the change came from another thread; the
    // chaos-mode toggle has no attachment at all.
    if (chaosModeValue != nullptr)
    {
        const auto insane = static_cast<int> (chaosModeValue->load()) == 1;

        if (chaosModeButton.getToggleState() != insane)
        {
            chaosModeButton.setToggleState (insane, juce::dontSendNotification);
            showChaosModeText (insane);
        }
    }

    timeKnob.followParameters();
    backdrop.fadeTouchGlow();
}

void MorvaneEchoAudioProcessorEditor::showChaosModeText (bool insane)
{
    // setButtonText repaints only when the text really changes.
    chaosModeButton.setButtonText (insane ? "Insane" : "Charm");
}
