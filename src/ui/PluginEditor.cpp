#include "PluginEditor.h"

#include "MorvaneAssets.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
constexpr int editorWidth = 700;
constexpr int editorHeight = 570;
constexpr int refreshPeriodMs = 33;

/** Toggles are measured for this height, the height they are laid out at. */
constexpr int toggleHeight = 22;

/** Glow margins around a touched knob's area and a touched button. */
constexpr int knobGlowMargin = 23;
constexpr int buttonGlowMargin = 13;

juce::Image decodeArtwork (const char* data, int size)
{
    // The cache keeps the decoded pixels between editors, so reopening the
    // window does not decode the large logo again.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
MorvaneEchoAudioProcessorEditor::MorvaneEchoAudioProcessorEditor (MorvaneEchoAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    auto& apvts = audioProcessor.apvts;

    setLookAndFeel (&lookAndFeel);
    lookAndFeel.applyTheme (Colors::themeForIndex (Colors::defaultThemeIndex));
    uiThemeIndex = Colors::defaultThemeIndex;
    applyThemeByIndex();
    applyThemeByIndex();

    setUpKnob (delayTimeSlider, "Time");

    setUpToggle (syncEnabledButton, "Sync");
    syncEnabledAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::syncEnabled, syncEnabledButton);

    // The time knob shows a note division while tempo sync is on and
    // milliseconds while it is off; it is bound to one parameter at a time.
    if (syncEnabledButton.getToggleState())
        noteDivisionAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::noteDivision, delayTimeSlider);
    else
        delayTimeAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::delayTime, delayTimeSlider);

    // The window has no size yet: this makes a 1 x 1 layer that the first
    // paint replaces.
    regenerateGlitter (getLocalBounds().reduced (10));

    setUpKnob (feedbackSlider, "Feedback");
    setUpKnob (delayToneSlider, "Tone");
    setUpKnob (mixSlider, "Mix");
    setUpKnob (widthSlider, "Width");
    setUpKnob (crossfeedSlider, "Crossfeed");
    setUpKnob (chaosAmountSlider, {});
    setUpCaption (chaosAmountLabel, "Chaos");
    setUpKnob (outputTrimSlider, {});
    setUpCaption (outputTrimLabel, "Output");

    chaosModeValue = apvts.getRawParameterValue (ParamIDs::chaosMode);
    const auto insane = chaosModeValue != nullptr && static_cast<int> (chaosModeValue->load()) == 1;
    setUpToggle (chaosModeButton, {});
    chaosModeButton.setToggleState (insane, juce::dontSendNotification);
    chaosModeButton.setButtonText (insane ? "Insane" : "Charm");

    startTimer (refreshPeriodMs);

    setUpCaption (delayTimeLabel, "Time");
    setUpCaption (feedbackLabel, "Feedback");
    setUpCaption (delayToneLabel, "Tone");
    setUpCaption (mixLabel, "Mix");
    setUpCaption (widthLabel, "Width");
    setUpCaption (crossfeedLabel, "Crossfeed");
    setUpCaption (delaySectionLabel, "Delay");

    setUpToggle (reverbOnDryButton, "Rev Dry");
    reverbOnDryButton.onClick = [this] { startTouchGlow (reverbOnDryButton.getBounds(), buttonGlowMargin); };

    setUpKnob (reverbMixSlider, "Rev Mix");
    setUpKnob (reverbDecaySlider, "Decay");
    setUpKnob (reverbToneSlider, "Tone");
    setUpKnob (reverbWidthSlider, "Width");
    setUpCaption (plateSectionLabel, "Plate");
    setUpCaption (reverbMixLabel, "Rev Mix");
    setUpCaption (reverbDecayLabel, "Decay");
    setUpCaption (reverbToneLabel, "Tone");
    setUpCaption (reverbWidthLabel, "Width");

    // Fixed size: the limits alone give the window its bounds and its layout.
    setResizable (false, false);
    setResizeLimits (editorWidth, editorHeight, editorWidth, editorHeight);

    feedbackAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::feedback, feedbackSlider);
    delayToneAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::delayTone, delayToneSlider);
    mixAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::mix, mixSlider);
    widthAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::width, widthSlider);
    crossfeedAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::crossfeed, crossfeedSlider);
    chaosAmountAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::chaosAmount, chaosAmountSlider);
    reverbOnDryAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::reverbOnDry, reverbOnDryButton);
    reverbMixAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::reverbMix, reverbMixSlider);
    reverbDecayAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::reverbDecay, reverbDecaySlider);
    reverbToneAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::reverbTone, reverbToneSlider);
    reverbWidthAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::reverbWidth, reverbWidthSlider);
    outputTrimAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::outputTrim, outputTrimSlider);

    // The value boxes' own text formats belong here, after every attachment
    // exists: an attachment replaces a slider's text conversions.

    logoImage = decodeArtwork (MorvaneAssets::logo_png, MorvaneAssets::logo_pngSize);
    titleImage = decodeArtwork (MorvaneAssets::title_png, MorvaneAssets::title_pngSize);
    backgroundImage = decodeArtwork (MorvaneAssets::background_png, MorvaneAssets::background_pngSize);

    addAndMakeVisible (presetLabel);
    presetLabel.setText ("Preset", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (presetCombo);
    presetCombo.setJustificationType (juce::Justification::centredLeft);
    applyPresetComboColours();
    addAndMakeVisible (savePresetButton);
    savePresetButton.setButtonText ("Save");
    addAndMakeVisible (deletePresetButton);
    deletePresetButton.setButtonText ("Delete");
}

MorvaneEchoAudioProcessorEditor::~MorvaneEchoAudioProcessorEditor()
{
    // The components must let go of the look-and-feel before it, a member,
    // is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::setUpKnob (juce::Slider& slider, const juce::String& title)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 22);
    slider.setTitle (title);
    slider.onDragStart = [this, &slider] { startKnobGlow (slider); };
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
    presetCombo.setColour (juce::ComboBox::outlineColourId, accent.withAlpha (static_cast<juce::uint8> (0x73)));
    presetCombo.setColour (juce::ComboBox::textColourId, white);
    presetCombo.setColour (juce::ComboBox::arrowColourId, white.withAlpha (static_cast<juce::uint8> (0xd9)));

    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff300c15));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, white);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId,
                           accent.withAlpha (static_cast<juce::uint8> (0x59)));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, white);
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::resized()
{
    // Header band across the top; the output knob sits at its right end.
    headerBounds = { 20, 20, 660, 94 };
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

    glitterSize = {};
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto accent = lookAndFeel.vividAccent();

    g.fillAll (juce::Colour (0xff461220));

    const juce::Rectangle<int> inner (10, 10, juce::jmax (w - 20, 0), juce::jmax (h - 20, 0));

    if (backgroundImage.isValid() && ! inner.isEmpty())
    {
        g.setOpacity (0.6f);
        g.drawImage (backgroundImage, inner.toFloat(), juce::RectanglePlacement::centred);
    }

    if (glitterSize.width != inner.getWidth() || glitterSize.height != inner.getHeight())
        regenerateGlitter (inner);

    // A faint copy one pixel down and right gives each sparkle a soft edge.
    if (! inner.isEmpty())
    {
        const auto glitterW = glitterImage.getWidth(), glitterH = glitterImage.getHeight();
        g.setOpacity (0.3f);
        g.drawImage (glitterImage, 10, 10, inner.getWidth(), inner.getHeight(), 0, 0, glitterW, glitterH);
        g.setOpacity (0.14f);
        g.drawImage (glitterImage, 11, 11, inner.getWidth(), inner.getHeight(), 0, 0, glitterW, glitterH);
        g.setOpacity (1.0f);
    }

    const auto boxes = EditorDecoration::headerBoxes (headerBounds, logoImage, titleImage);

    if (logoImage.isValid())
        g.drawImage (logoImage, boxes.logo.toFloat(), juce::RectanglePlacement::centred);

    if (titleImage.isValid())
        g.drawImage (titleImage, boxes.title.toFloat(), juce::RectanglePlacement::centred);

    const auto panels = EditorDecoration::panels (w, h, headerBounds.getHeight());
    EditorDecoration::drawPanelFrame (g, panels.upper, accent);
    EditorDecoration::drawPanelFrame (g, panels.lowerRight, accent);
}

void MorvaneEchoAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (touchGlowLevel > 0.0f && ! touchGlowBounds.isEmpty())
        EditorDecoration::paintTouchGlow (g, touchGlowBounds, touchGlowLevel, lookAndFeel.vividAccent());
}

void MorvaneEchoAudioProcessorEditor::regenerateGlitter (juce::Rectangle<int> area)
{
    const auto recipe = EditorDecoration::glitterRecipe (area, getWidth(), getHeight());
    glitterSize = { recipe.width, recipe.height };
    glitterImage = EditorDecoration::renderGlitter (recipe, lookAndFeel.vividAccent());
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::startTouchGlow (juce::Rectangle<int> area, int margin)
{
    // The previous square is repainted too, so a glow that moves to another
    // control does not leave its old halo behind.
    const auto previous = touchGlowBounds;

    touchGlowBounds = EditorDecoration::touchGlowSquare (area, margin);
    touchGlowLevel = 1.0f;

    if (! previous.isEmpty())
        repaint (previous.getIntersection (getLocalBounds()));

    repaint (touchGlowBounds.getIntersection (getLocalBounds()));
}

void MorvaneEchoAudioProcessorEditor::startKnobGlow (juce::Slider& slider)
{
    const auto knobArea = lookAndFeel.getSliderLayout (slider).sliderBounds + slider.getPosition();
    startTouchGlow (knobArea, knobGlowMargin);
}

void MorvaneEchoAudioProcessorEditor::decayTouchGlow()
{
    if (touchGlowLevel <= 0.0f)
        return;

    touchGlowLevel *= EditorDecoration::touchGlowDecay;

    if (touchGlowLevel < EditorDecoration::touchGlowCutoff)
    {
        touchGlowLevel = 0.0f;
        repaint (touchGlowBounds.expanded (1).getIntersection (getLocalBounds()));
        touchGlowBounds = {};
    }
    else
    {
        repaint (touchGlowBounds.getIntersection (getLocalBounds()));
    }
}

void MorvaneEchoAudioProcessorEditor::timerCallback()
{
    // Controls that follow parameter changes made elsewhere are brought in
    // step before the glow fades, so one tick shows a consistent window.
    decayTouchGlow();
}
