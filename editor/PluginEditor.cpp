#include "PluginEditor.h"
#include "JuceCompat.h"
#include "DrawingHelpers.h"
#include "PanelLabels.h"

#include <cmath>
#include <sstream>

#if VIVORAVI_HAS_ASSETS
 #include "TALVEXVisualAssets.h"
#endif

namespace palette = vivoravi::palette;

//==============================================================================
namespace vivoravi
{
namespace
{
juce::String oneDecimal (double v) { return juce::String (v, 1); }

/** Standard stream output of a double: at most six significant digits, no trailing zeros. */
juce::String generalNotation (double v)
{
    std::ostringstream out;
    out << v;
    return juce::String (out.str());
}
} // namespace

juce::String formatKnobValue (const juce::String& paramId, double v)
{
    if (paramId == "input" || paramId == "output")
        return oneDecimal (std::abs (v) < 0.05 ? 0.0 : v) + " dB";

    if (paramId == "clarityfreq")
    {
        const double c = juce::jlimit (0.0, 1.0, v);
        const double hz = 22000.0 * std::pow (0.05, c);
        return oneDecimal (hz / 1000.0) + " kHz";
    }

    if (paramId == "monobass" || paramId == "airfreq")
    {
        if (v >= 1000.0)
            return oneDecimal (v / 1000.0) + " kHz";
        return juce::String (juce::roundToInt (v)) + " Hz";
    }

    if (paramId == "bassamount")
    {
        if (std::abs (v) < 0.5)
            return "0";
        return juce::String (v < 0.0 ? "SOFT  " : "TIGHT  ") + generalNotation (std::abs (v));
    }

    return juce::String (juce::roundToInt (v)) + " %";
}

float meterNormalise (float level) noexcept
{
    const float db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -48.0f) : -48.0f;
    return (juce::jmin (db, 0.0f) + 48.0f) / 48.0f;
}

FaceplateMapping FaceplateMapping::forSize (int width, int height) noexcept
{
    FaceplateMapping m;
    const float fitX = (float) width / (float) designWidth;
    const float fitY = (float) height / (float) designHeight;
    m.scale = juce::jmax (0.1f, 0.9f * juce::jmin (fitX, fitY));
    m.originX = (width - juce::roundToInt ((float) designWidth * m.scale)) / 2;
    m.originY = (height - juce::roundToInt ((float) designHeight * m.scale)) / 2;
    return m;
}

juce::Rectangle<int> FaceplateMapping::toEditor (juce::Rectangle<int> d) const noexcept
{
    return { originX + juce::roundToInt (scale * (float) d.getX()),
             originY + juce::roundToInt (scale * (float) d.getY()),
             juce::roundToInt (scale * (float) d.getWidth()),
             juce::roundToInt (scale * (float) d.getHeight()) };
}

juce::Rectangle<int> FaceplateMapping::toDesign (juce::Rectangle<int> p) const noexcept
{
    return { juce::roundToInt ((float) (p.getX() - originX) / scale),
             juce::roundToInt ((float) (p.getY() - originY) / scale),
             juce::roundToInt ((float) p.getWidth() / scale),
             juce::roundToInt ((float) p.getHeight() / scale) };
}
} // namespace vivoravi

//==============================================================================
namespace
{
constexpr bool everyKnobNamesAParameter()
{
    for (const auto& k : vivoravi::panel::knobs)
        if (vivoravi::params::indexOf (k.paramId) == vivoravi::params::count)
            return false;
    return true;
}
static_assert (everyKnobNamesAParameter());

juce::Image loadImage ([[maybe_unused]] const char* resourceName)
{
#if VIVORAVI_HAS_ASSETS
    int size = 0;
    if (const auto* data = TALVEXVisualAssets::getNamedResource (resourceName, size))
        return juce::ImageCache::getFromMemory (data, size);
#endif
    return {};
}

juce::Font plainFont (float height)
{
    return vivoravi::compat::makeFont (vivoravi::compat::FontOptions (height, juce::Font::plain));
}
} // namespace

//==============================================================================
const std::array<juce::Rectangle<int>, 4> KarvoSonicAudioProcessorEditor::liveRegions {
    juce::Rectangle<int> { 96, 365, 135, 130 },   // input meters, INPUT box
    juce::Rectangle<int> { 495, 424, 112, 27 },   // gain-reduction indicator
    juce::Rectangle<int> { 687, 567, 262, 134 },  // correlation meter
    juce::Rectangle<int> { 1260, 549, 93, 162 }   // output meters
};

//==============================================================================
KarvoSonicAudioProcessorEditor::KarvoSonicAudioProcessorEditor (KarvoSonicAudioProcessor& p)
    : juce::AudioProcessorEditor (&p), audioProcessor (p)
{
    setLookAndFeel (&look);

    // Images: the three skins are trimmed for the look-and-feel; the icon buttons get the raw skin.
    const auto iconSkin = loadImage ("talvex_icon_button_skin_png");
    look.setImages (vivoravi::drawing::trimTransparentBorder (loadImage ("talvex_knob_cap_png")),
                    vivoravi::drawing::trimTransparentBorder (loadImage ("talvex_button_skin_png")),
                    vivoravi::drawing::trimTransparentBorder (iconSkin));
    faceplateTexture = loadImage ("talvex_worn_faceplate_texture_png");
    backdropImage = loadImage ("talvex_soundsystem_backdrop_jpg");
    for (auto* b : { &menuButton, &prevPresetButton, &nextPresetButton, &undoButton, &redoButton, &settingsButton })
        b->skinImage = iconSkin;

    for (const auto& k : vivoravi::panel::knobs)
        addKnob (k.paramId, k.caption, k.help, k.minText, k.maxText, k.captionBelow, k.showValue);

    addAndMakeVisible (presetBox);
    configurePresetBox();

    for (auto* b : { &menuButton, &prevPresetButton, &nextPresetButton, &undoButton, &redoButton, &settingsButton })
    {
        addAndMakeVisible (*b);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    configureIconButtons();

    addAndMakeVisible (analyzeButton);
    analyzeButton.setName ("ai-analysis");
    analyzeButton.setClickingTogglesState (false);
    configureAnalyzeButton();

    addAndMakeVisible (slotAButton);
    addAndMakeVisible (slotBButton);
    addAndMakeVisible (oddButton);
    addAndMakeVisible (evenButton);
    oddButton.setName ("harmonics-odd");
    configureSlotAndModeButtons();

    addAndMakeVisible (hqButton);
    addAndMakeVisible (monoBassButton);
    addAndMakeVisible (monoSoloButton);
    hqButton.setName ("header-hq");
    monoBassButton.setName ("mono-bass-toggle");
    monoSoloButton.setName ("mono-bass-solo");
    for (auto* b : { &hqButton, &monoBassButton, &monoSoloButton })
        b->setClickingTogglesState (true);
    configureToggleButtons();

    // The attachments click the toggles while setting their initial state; those clicks are not edits.
    suppressToggleUndo = true;
    auto& state = audioProcessor.parameters;
    hqAttachment = std::make_unique<ButtonAttachment> (state, "oversample", hqButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (state, "bypass", bypassButton);
    monoBassAttachment = std::make_unique<ButtonAttachment> (state, "monobasson", monoBassButton);
    monoSoloAttachment = std::make_unique<ButtonAttachment> (state, "monobassolo", monoSoloButton);

    bypassButton.setVisible (false);

    setSize (1080, 638);
    setResizable (true, false);
    setResizeLimits (1050, 620, 1800, 1063);

    const int slot = audioProcessor.activeSlot;
    audioProcessor.setABSlot (slot);
    slotAButton.setToggleState (slot == 0, juce::dontSendNotification);
    slotBButton.setToggleState (slot == 1, juce::dontSendNotification);

    refreshHarmonicsButtons();
    updateUndoRedoButtons();

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);

    startTimer (41);
}

KarvoSonicAudioProcessorEditor::~KarvoSonicAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
void KarvoSonicAudioProcessorEditor::resized()
{
    look.uiScale = getMapping().scale;

    const auto place = [this] (juce::Component& c, int x, int y, int w, int h)
    {
        c.setBounds (mapToEditor ({ x, y, w, h }));
    };

    place (menuButton, 78, 94, 30, 28);
    place (presetBox, 150, 113, 286, 31);
    place (prevPresetButton, 384, 115, 24, 27);
    place (nextPresetButton, 409, 115, 25, 27);
    place (settingsButton, 1341, 96, 28, 27);
    place (hqButton, 1260, 96, 52, 27);
    place (redoButton, 1213, 96, 28, 27);
    place (undoButton, 1177, 96, 28, 27);
    place (slotAButton, 1086, 98, 27, 22);
    place (slotBButton, 1115, 98, 27, 22);
    place (analyzeButton, 1009, 96, 72, 27);

    place (oddButton, 272, 556, 74, 30);
    place (evenButton, 354, 556, 74, 30);
    place (monoBassButton, 591, 558, 49, 32);
    place (monoSoloButton, 591, 595, 49, 30);

    for (const auto& k : vivoravi::panel::knobs)
        layoutKnob (k.paramId, { k.area.x, k.area.y, k.area.width, k.area.height });
}

//==============================================================================
void KarvoSonicAudioProcessorEditor::addKnob (const juce::String& paramId, const juce::String& caption,
                                              const juce::String& helpText, const juce::String& minText,
                                              const juce::String& maxText, bool captionBelow, bool showValue)
{
    auto knob = std::make_unique<Knob>();
    auto& k = *knob;
    k.paramId = paramId;
    k.minText = minText;
    k.maxText = maxText;
    k.captionBelow = captionBelow;
    k.showValue = showValue;

    k.captionLabel.setText (caption, juce::dontSendNotification);
    k.captionLabel.setJustificationType (juce::Justification::centred);
    k.captionLabel.setColour (juce::Label::textColourId, palette::tan);
    k.captionLabel.setFont (plainFont (9.5f));
    k.captionLabel.setInterceptsMouseClicks (false, false);
    k.captionLabel.setTooltip (helpText);
    addAndMakeVisible (k.captionLabel);

    k.valueLabel.setJustificationType (juce::Justification::centred);
    k.valueLabel.setColour (juce::Label::textColourId, palette::cream);
    k.valueLabel.setFont (plainFont (10.5f));
    k.valueLabel.setInterceptsMouseClicks (false, false);
    k.valueLabel.setTooltip (helpText);
    addAndMakeVisible (k.valueLabel);

    k.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.slider.setName (paramId);
    k.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    k.slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.18f,
                                  juce::MathConstants<float>::pi * 2.82f, true);
    k.slider.setTooltip (helpText);

    k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, paramId, k.slider);

    k.valueLabel.setText (vivoravi::formatKnobValue (paramId, k.slider.getValue()), juce::dontSendNotification);

    k.slider.onValueChange = [this, &k]
    {
        k.valueLabel.setText (vivoravi::formatKnobValue (k.paramId, k.slider.getValue()), juce::dontSendNotification);
        if (! applyingState && controlsReady)
            presetBox.setSelectedId (5, juce::dontSendNotification);
    };
    k.slider.onDragStart = [this] { pushUndoState(); };

    addAndMakeVisible (k.slider);
    knobs.push_back (std::move (knob));
}

void KarvoSonicAudioProcessorEditor::layoutKnob (const juce::String& paramId, juce::Rectangle<int> area)
{
    Knob* found = nullptr;
    for (auto& k : knobs)
        if (k->paramId == paramId)
        {
            found = k.get();
            break;
        }
    if (found == nullptr)
        return;

    auto& k = *found;
    const float s = getMapping().scale;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const bool hasCaption = k.captionLabel.getText().isNotEmpty();
    k.captionLabel.setVisible (hasCaption);
    const int captionY = k.captionBelow ? y + h - 14 : y;
    k.captionLabel.setBounds (mapToEditor ({ x, captionY, w, 14 }));
    k.captionLabel.setFont (plainFont (9.5f * s));

    const int top = (hasCaption && ! k.captionBelow) ? y + 14 : y;
    int height = h - (k.captionBelow ? 14 : 0) - ((hasCaption && ! k.captionBelow) ? 14 : 0) - (k.showValue ? 18 : 0);
    height = juce::jmax (height, 52);
    k.slider.setBounds (mapToEditor ({ x, top, w, height }));

    k.valueLabel.setVisible (k.showValue);
    if (k.showValue)
    {
        k.valueLabel.setBounds (mapToEditor ({ x, y + h - 18, w, 18 }));
        k.valueLabel.setFont (plainFont (10.5f * s));
    }
}

//==============================================================================
juce::Array<juce::Rectangle<int>> KarvoSonicAudioProcessorEditor::getLiveRepaintAreas() const
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto mapping = getMapping();
    for (const auto& region : liveRegions)
    {
        const auto r = mapping.toEditor (region).getIntersection (getLocalBounds());
        if (r.getWidth() > 0 && r.getHeight() > 0)
            areas.add (r);
    }
    return areas;
}

void KarvoSonicAudioProcessorEditor::timerCallback()
{
    if (! controlsReady)
    {
        if (settleTicks++ >= 3)
        {
            suppressToggleUndo = false;
            controlsReady = true;
        }
    }

    for (auto& k : knobs)
        if (k->showValue)
            k->valueLabel.setText (vivoravi::formatKnobValue (k->paramId, k->slider.getValue()), juce::dontSendNotification);

    const auto fall = [] (float& display, const std::atomic<float>& published)
    {
        display = juce::jmax (display * 0.88f, published.load());
    };
    fall (displayInputLeft, audioProcessor.inputPeakLeft);
    fall (displayInputRight, audioProcessor.inputPeakRight);
    fall (displayOutputLeft, audioProcessor.outputPeakLeft);
    fall (displayOutputRight, audioProcessor.outputPeakRight);

    displayCorrelation = audioProcessor.outputCorrelation.load();
    displayGainReductionDb = audioProcessor.bassGainReductionDb.load();

    const int slot = audioProcessor.activeSlot;
    slotAButton.setToggleState (slot == 0, juce::dontSendNotification);
    slotBButton.setToggleState (slot == 1, juce::dontSendNotification);

    refreshHarmonicsButtons();

    runAnalysisStep();

    for (const auto& area : getLiveRepaintAreas())
        repaint (area);
}

void KarvoSonicAudioProcessorEditor::refreshHarmonicsButtons()
{
    const auto* mode = audioProcessor.parameters.getRawParameterValue ("harmonicsmode");
    const bool even = mode != nullptr && mode->load() >= 0.5f;
    evenButton.setToggleState (even, juce::dontSendNotification);
    oddButton.setToggleState (! even, juce::dontSendNotification);
}

void KarvoSonicAudioProcessorEditor::updateUndoRedoButtons()
{
    undoButton.setEnabled (! undoStack.empty());
    redoButton.setEnabled (! redoStack.empty());
}
