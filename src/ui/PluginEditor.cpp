#include "PluginEditor.h"

#include "MorvaneAssets.h"
#include "ParameterTable.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "ValueFormatters.h"
#include "dsp/NoteDivision.h"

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

/** The window's text for a value shown as `shown`. */
std::function<juce::String (double)> valueText (ParameterTable::Shown shown)
{
    using Shown = ParameterTable::Shown;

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
    // The attachment has written syncEnabled by the time this runs.
    syncEnabledButton.onClick = [this]
    {
        // A second finger can press the toggle while the first holds the
        // time knob; the timer then rebinds the knob once it is let go.
        if (heldKnob != &delayTimeSlider)
        {
            bindTimeKnob (syncEnabledButton.getToggleState());
            updateTimeSliderForSync (syncEnabledButton.getToggleState());
        }

        startTouchGlow (syncEnabledButton.getBounds(), buttonGlowMargin);
    };

    // The time knob shows a note division while tempo sync is on and
    // milliseconds while it is off; it is bound to one parameter at a time.
    // The timer rebinds the knob when sync differs from lastSync, and may
    // have to wait for the user to let go of the knob to do so: lastSync
    // must say what the knob is bound to from the start.
    lastSync = syncEnabledButton.getToggleState();

    if (lastSync)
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
    showChaosModeText (insane);
    // No attachment: a toggle writes the two-choice parameter by hand, and the
    // timer follows changes made elsewhere.
    chaosModeButton.onClick = [this]
    {
        const auto on = chaosModeButton.getToggleState();

        if (auto* param = audioProcessor.apvts.getParameter (ParamIDs::chaosMode))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (on ? 1.0f : 0.0f);
            param->endChangeGesture();
        }

        showChaosModeText (on);
        startTouchGlow (chaosModeButton.getBounds(), buttonGlowMargin);
    };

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

    // After every attachment exists: an attachment replaces a slider's text
    // conversions with its parameter's own.
    installValueFormatters();
    const auto* syncValue = apvts.getRawParameterValue (ParamIDs::syncEnabled);
    updateTimeSliderForSync (syncValue != nullptr && syncValue->load() > 0.5f);
    installValueFormatters();

    logoImage = decodeArtwork (MorvaneAssets::logo_png, MorvaneAssets::logo_pngSize);
    titleImage = decodeArtwork (MorvaneAssets::title_png, MorvaneAssets::title_pngSize);
    backgroundImage = decodeArtwork (MorvaneAssets::background_png, MorvaneAssets::background_pngSize);

    addAndMakeVisible (presetLabel);
    presetLabel.setText ("Preset", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (presetCombo);
    presetCombo.setJustificationType (juce::Justification::centredLeft);
    presetCombo.onChange = [this] { presetPicked(); };
    refreshPresetCombo();
    applyPresetComboColours();
    addAndMakeVisible (savePresetButton);
    savePresetButton.setButtonText ("Save");
    savePresetButton.onClick = [this] { askForPresetNameAndSave(); };
    addAndMakeVisible (deletePresetButton);
    deletePresetButton.setButtonText ("Delete");
    deletePresetButton.onClick = [this] { confirmAndDeleteShownPreset(); };
}

MorvaneEchoAudioProcessorEditor::~MorvaneEchoAudioProcessorEditor()
{
    // A host may close the window while a knob is held. The attachments go
    // before their knobs, so the drag would end unheard and the host would
    // keep the parameter's gesture open; letting go here ends it.
    if (heldKnob != nullptr)
        letGoOf (*heldKnob);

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
    slider.onDragStart = [this, &slider]
    {
        heldKnob = &slider;
        startKnobGlow (slider);
    };
    slider.onDragEnd = [this] { heldKnob = nullptr; };
}

void MorvaneEchoAudioProcessorEditor::letGoOf (juce::Slider& knob)
{
    // A slider ends its drag on mouse-up whatever the event holds.
    using Source = juce::MouseInputSource;
    const auto now = juce::Time::getCurrentTime();
    knob.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                    {},
                                    {},
                                    Source::defaultPressure,
                                    Source::defaultOrientation,
                                    Source::defaultRotation,
                                    Source::defaultTiltX,
                                    Source::defaultTiltY,
                                    &knob,
                                    &knob,
                                    now,
                                    {},
                                    now,
                                    1,
                                    true));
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
    const juce::Rectangle<int> inner (10, 10, juce::jmax (getWidth() - 20, 0), juce::jmax (getHeight() - 20, 0));

    if (glitterSize.width != inner.getWidth() || glitterSize.height != inner.getHeight())
        regenerateGlitter (inner);

    // The backdrop never changes while the window is open, but the timer's
    // glow repaints parts of it thirty times a second and every new window
    // would draw the scaled artwork again: one cached picture serves all.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto backdrop = backdropFor (scale);

    if (backdrop.isValid())
        g.drawImage (backdrop, getLocalBounds().toFloat());
    else
        paintBackdrop (g);
}

juce::Image MorvaneEchoAudioProcessorEditor::backdropFor (float pixelScale)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return {};

    // The picture follows from the window's size and colours, the glitter's
    // size and the pixel scale; the artwork itself is fixed.
    juce::String description;
    description << "MorvaneEcho backdrop " << w << "x" << h << " glitter " << glitterSize.width << "x"
                << glitterSize.height << " header " << headerBounds.toString() << " accent "
                << lookAndFeel.vividAccent().toString() << " scale " << pixelScale;
    const auto key = description.hashCode64();

    if (backdropImage.isValid() && key == backdropKey)
        return backdropImage;

    auto image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid())
    {
        image = juce::Image (juce::Image::ARGB,
                             juce::roundToInt ((float) w * pixelScale),
                             juce::roundToInt ((float) h * pixelScale),
                             true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        paintBackdrop (g);
        juce::ImageCache::addImageToCache (image, key);
    }

    backdropImage = image;
    backdropKey = key;
    return backdropImage;
}

void MorvaneEchoAudioProcessorEditor::paintBackdrop (juce::Graphics& g)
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

    auto& apvts = audioProcessor.apvts;
    const auto* syncValue = apvts.getRawParameterValue (ParamIDs::syncEnabled);
    const auto* divisionValue = apvts.getRawParameterValue (ParamIDs::noteDivision);
    const auto sync = syncValue != nullptr && syncValue->load() > 0.5f;
    const auto div =
        divisionValue != nullptr ? static_cast<int> (divisionValue->load()) : NoteDivision::quarterNoteIndex;

    if (syncEnabledButton.getToggleState() != sync)
        syncEnabledButton.setToggleState (sync, juce::dontSendNotification);

    // While the user holds the time knob it stays bound to the parameter they
    // took hold of. Rebinding it mid-drag would end the host's gesture on the
    // other parameter, leave the first one open, and carry the drag's offset
    // from one range over to the other, throwing that parameter to an end.
    if (sync != lastSync && heldKnob != &delayTimeSlider)
    {
        bindTimeKnob (sync);
        updateTimeSliderForSync (sync);
        delayTimeSlider.updateText();
        lastSync = sync;
    }

    if (sync && div != lastDiv)
    {
        delayTimeSlider.updateText();
        lastDiv = div;
    }

    decayTouchGlow();
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::installValueFormatters()
{
    // Boxes without a parser of their own keep the parameter's parsing,
    // which the attachment installed. The time knob is left alone: its box
    // shows whichever parameter it is bound to in that parameter's terms.
    const std::pair<juce::Slider*, const char*> boxes[] = {
        { &mixSlider, ParamIDs::mix },
        { &feedbackSlider, ParamIDs::feedback },
        { &delayToneSlider, ParamIDs::delayTone },
        { &widthSlider, ParamIDs::width },
        { &crossfeedSlider, ParamIDs::crossfeed },
        { &chaosAmountSlider, ParamIDs::chaosAmount },
        { &reverbMixSlider, ParamIDs::reverbMix },
        { &reverbDecaySlider, ParamIDs::reverbDecay },
        { &reverbToneSlider, ParamIDs::reverbTone },
        { &reverbWidthSlider, ParamIDs::reverbWidth },
        { &outputTrimSlider, ParamIDs::outputTrim },
    };

    for (const auto& [slider, id] : boxes)
    {
        const auto& entry = ParameterTable::entryFor (id);
        slider->setTextValueSuffix ({});
        slider->textFromValueFunction = valueText (entry.shown);

        if (const auto typed = entry.typed; typed.isSet())
            slider->valueFromTextFunction = [typed] (const juce::String& text)
            { return ValueFormatters::parse (text, typed.scale, typed.low, typed.high); };

        slider->updateText();
    }
}

void MorvaneEchoAudioProcessorEditor::updateTimeSliderForSync (bool sync)
{
    if (sync)
    {
        // A division is picked with the knob; its name cannot be typed.
        delayTimeSlider.setTextValueSuffix ({});
        delayTimeSlider.setTextBoxIsEditable (false);
        delayTimeSlider.hideTextBox (false);
    }
    else
    {
        delayTimeSlider.setTextValueSuffix (ParameterTable::entryFor (ParamIDs::delayTime).unit);
        delayTimeSlider.setTextBoxIsEditable (true);
    }

    delayTimeSlider.updateText();
}

void MorvaneEchoAudioProcessorEditor::bindTimeKnob (bool sync)
{
    // Whatever is being typed into the box belongs to the parameter the knob
    // is bound to now. Committing it first keeps it: the new attachment moves
    // the knob to its own parameter's value, which throws an open edit away.
    delayTimeSlider.hideTextBox (false);

    auto& apvts = audioProcessor.apvts;

    if (sync)
    {
        delayTimeAttachment.reset();
        noteDivisionAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::noteDivision, delayTimeSlider);
    }
    else
    {
        noteDivisionAttachment.reset();
        delayTimeAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::delayTime, delayTimeSlider);
    }
}

void MorvaneEchoAudioProcessorEditor::showChaosModeText (bool insane)
{
    // setButtonText repaints only when the text really changes.
    chaosModeButton.setButtonText (insane ? "Insane" : "Charm");
}

//==============================================================================
void MorvaneEchoAudioProcessorEditor::refreshPresetCombo()
{
    auto& presets = audioProcessor.getPresetManager();
    const auto names = presets.getPresetNames();

    presetCombo.clear (juce::dontSendNotification);

    // An item's ID is its place in the list, so the factory bank always holds
    // IDs 1 to 12 whatever the user folder contains.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            presetCombo.addItem (names[i], i + 1);

    // Never notifies: refreshing must not apply a preset.
    if (presets.currentFactoryIndex >= 0)
        presetCombo.setSelectedId (presets.currentFactoryIndex + 1, juce::dontSendNotification);
    else if (! names.isEmpty())
        presetCombo.setSelectedId (1, juce::dontSendNotification);
}

void MorvaneEchoAudioProcessorEditor::presetPicked()
{
    if (presetCombo.getSelectedId() <= 0)
        return;

    // Resolved by the shown name, user presets first: a user preset named
    // like a factory one is what both entries of that name load.
    audioProcessor.getPresetManager().applyPreset (presetCombo.getText().trim());
}

void MorvaneEchoAudioProcessorEditor::askForPresetNameAndSave()
{
    auto* window =
        new juce::AlertWindow ("Save user preset", "Enter a name:", juce::MessageBoxIconType::NoIcon, nullptr);
    window->addTextEditor ("name", "My Preset", {}, false);
    window->addButton ("Save", 1);
    window->addButton ("Cancel", 0);

    // The host may close the window while the question is open; its answer
    // must then be dropped, since the editor it would act on is gone.
    const juce::Component::SafePointer<MorvaneEchoAudioProcessorEditor> editor (this);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [editor, dialog] (int result)
                                 {
                                     if (result != 1 || editor == nullptr || dialog == nullptr)
                                         return;

                                     const auto name = dialog->getTextEditorContents ("name").trim();

                                     if (name.isNotEmpty()
                                         && editor->audioProcessor.getPresetManager().saveUserPreset (name))
                                         editor->refreshPresetCombo();
                                 }),
                             true);
}

void MorvaneEchoAudioProcessorEditor::confirmAndDeleteShownPreset()
{
    const auto name = presetCombo.getText().trim();

    if (name.isEmpty())
        return;

    auto* window = new juce::AlertWindow ("Delete Preset",
                                          "Delete \"" + name + "\" ?\nThis cannot be undone.",
                                          juce::MessageBoxIconType::WarningIcon,
                                          nullptr);
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0);

    const juce::Component::SafePointer<MorvaneEchoAudioProcessorEditor> editor (this);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [editor, dialog, name] (int result)
                                 {
                                     if (result == 1 && editor != nullptr && dialog != nullptr)
                                         editor->deletePreset (name);
                                 }),
                             true);
}

void MorvaneEchoAudioProcessorEditor::deletePreset (const juce::String& name)
{
    if (audioProcessor.getPresetManager().deleteUserPreset (name))
    {
        refreshPresetCombo();
        presetCombo.setSelectedId (1, juce::dontSendNotification);
        repaint();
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
