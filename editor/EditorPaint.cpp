// The faceplate: static panel, module boxes, texts and the live elements (meters, lights, labels).
// Everything after the first transform is in design units of the 1440 x 850 canvas.

#include "PluginEditor.h"
#include "JuceCompat.h"
#include "DrawingHelpers.h"

#include <cmath>

namespace palette = vivoravi::palette;

using namespace vivoravi::drawing;

namespace
{
using juce::Colour;
using J = juce::Justification;

struct ModuleBox
{
    const char* title;
    int x, y, w, h;
};

/** The ten framed module boxes: widths from base widths, boxes 4 units apart from x = 84. */
std::array<ModuleBox, 10> makeModuleBoxes()
{
    std::array<ModuleBox, 10> boxes {};
    const auto& upperTitles = vivoravi::panel::upperBoxTitles;
    const int upperBase[] = { 127, 165, 151, 269, 140, 148 };
    int x = 84;
    for (int i = 0; i < 6; ++i)
    {
        const int w = upperBase[i] * 1252 / 1000;
        boxes[(size_t) i] = { upperTitles[(size_t) i], x, 171, w, 335 };
        x += w + 4;
    }

    const auto& lowerTitles = vivoravi::panel::lowerBoxTitles;
    const int lowerWidths[] = { 357, 180 * 1260 / 1000, 227 * 1260 / 1000, 309 * 1260 / 1000 };
    x = 84;
    for (int i = 0; i < 4; ++i)
    {
        boxes[(size_t) (6 + i)] = { lowerTitles[(size_t) i], x, 513, lowerWidths[i], 200 };
        x += lowerWidths[i] + 4;
    }
    return boxes;
}

const std::array<ModuleBox, 10> moduleBoxes = makeModuleBoxes();
} // namespace

std::vector<std::pair<juce::String, juce::Rectangle<int>>> vivoravi::faceplateModuleBoxes()
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> result;
    for (const auto& b : moduleBoxes)
        result.emplace_back (b.title, juce::Rectangle<int> { b.x, b.y, b.w, b.h });
    return result;
}

namespace
{

juce::Font styledFont (float height, const juce::String& style, float kerning = 0.0f)
{
    auto font = vivoravi::compat::makeFont (vivoravi::compat::FontOptions (height, juce::Font::plain).withStyle (style));
    if (kerning != 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

void fillLinear (juce::Graphics& g, Colour c1, float x1, float y1, Colour c2, float x2, float y2)
{
    g.setGradientFill (juce::ColourGradient (c1, x1, y1, c2, x2, y2, false));
}

void fillTexture (juce::Graphics& g, const juce::Image& texture, float opacity, juce::Rectangle<float> r, float corner)
{
    if (! texture.isValid())
        return;
    g.setTiledImageFill (texture, 0, 0, opacity);
    g.fillRoundedRectangle (r, corner);
}

/** Colour of correlation scale tick i (0..60): copper at -1, amber at 0, green at +1. */
Colour correlationTickColour (int i)
{
    const float u = (float) i / 60.0f;
    const auto c = u < 0.5f ? palette::copper.interpolatedWith (palette::amber, 2.0f * u)
                            : palette::amber.interpolatedWith (palette::green, 2.0f * (u - 0.5f));
    return c.withAlpha ((juce::uint8) 0xd1);
}

} // namespace

//==============================================================================
void KarvoSonicAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The static layers are kept as an image of the window at its physical pixel size and rebuilt only when
    // something they show changes; the live elements are drawn on top of them every time. None of the live
    // elements overlaps a static element that is drawn after it, so the result equals drawing every layer
    // in order.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = makeFaceplateCacheKey (pixelScale);
    if (! faceplateCache.isValid() || key != faceplateCacheKey)
    {
        const int cw = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale));
        const int ch = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale));
        faceplateCache = juce::Image (juce::Image::ARGB, cw, ch, true);
        juce::Graphics cacheGraphics (faceplateCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
        paintStaticLayers (cacheGraphics);
        faceplateCacheKey = key;
    }

    if (pixelScale == 1.0f)
        g.drawImageAt (faceplateCache, 0, 0);
    else
        g.drawImageTransformed (faceplateCache, juce::AffineTransform::scale (1.0f / pixelScale));

    paintLiveLayers (g);
}

juce::String KarvoSonicAudioProcessorEditor::makeFaceplateCacheKey (float pixelScale) const
{
    // Everything the static layers read besides constants: the size, the header buttons the caption and
    // dividers follow, and each knob's slider bounds, visibility and end-labels.
    juce::String key;
    key << getWidth() << "x" << getHeight() << "@" << pixelScale;
    for (const auto* c : { (const juce::Component*) &slotAButton, (const juce::Component*) &slotBButton,
                           (const juce::Component*) &analyzeButton, (const juce::Component*) &redoButton,
                           (const juce::Component*) &hqButton })
        key << "|" << c->getBounds().toString();
    for (const auto& k : knobs)
        key << "|" << k->slider.getBounds().toString() << (k->slider.isVisible() ? "v" : "h") << k->minText << "/" << k->maxText;
    return key;
}

void KarvoSonicAudioProcessorEditor::paintLiveLayers (juce::Graphics& g) const
{
    const auto m = getMapping();
    g.addTransform (juce::AffineTransform (m.scale, 0.0f, (float) m.originX, 0.0f, m.scale, (float) m.originY));
    paintGainReduction (g);
    paintInputMeters (g);
    paintOutputMeters (g);
    paintCorrelationMeter (g);
    paintOversamplingLed (g);
}

void KarvoSonicAudioProcessorEditor::paintStaticLayers (juce::Graphics& g) const
{
    const int W = getWidth(), H = getHeight();

    g.fillAll (palette::ink);
    if (backdropImage.isValid())
        g.drawImage (backdropImage, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), juce::RectanglePlacement::stretchToFit);

    const auto m = getMapping();
    g.addTransform (juce::AffineTransform (m.scale, 0.0f, (float) m.originX, 0.0f, m.scale, (float) m.originY));

    // 1 crown emblem
    {
        juce::Path crown;
        crown.startNewSubPath (701, 16);
        crown.lineTo (704, 4);
        crown.lineTo (715, 12);
        crown.lineTo (720, 2);
        crown.lineTo (726, 12);
        crown.lineTo (737, 4);
        crown.lineTo (739, 16);
        crown.closeSubPath();
        g.setColour (palette::gold.withAlpha ((juce::uint8) 0xe0));
        g.fillPath (crown);
    }

    // 2, 3 product title and sub-title
    g.setColour (palette::titleCream.withAlpha ((juce::uint8) 0xf0));
    g.setFont (styledFont (29.0f, "Bold", 0.045f));
    g.drawFittedText ("TALVEX", { 530, 16, 380, 34 }, J::centred, 1, 0.0f);
    g.setColour (palette::subtitleTan.withAlpha ((juce::uint8) 0xe6));
    g.setFont (styledFont (9.5f, "Bold", 0.36f));
    g.drawFittedText ("S O U N D   S Y S T E M", { 590, 48, 260, 14 }, J::centred, 1);

    // 4 lower glow
    g.setGradientFill (juce::ColourGradient (palette::gold.withAlpha ((juce::uint8) 0x2b), 720, 761, palette::ink.withAlpha ((juce::uint8) 0x00), 720, 511, true));
    g.fillEllipse (240, 601, 960, 320);

    // 5 bottom strip
    fillLinear (g, palette::stripGlow.withAlpha ((juce::uint8) 0x30), 0, 803, palette::ink.withAlpha ((juce::uint8) 0x00), 0, 845);
    g.fillRect (0, 772, 1440, 78);

    // 6 - 10 panel
    g.setColour (palette::blueBlack.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (37, 74, 1366, 707, 13);
    fillLinear (g, palette::panelLight, 37, 69, palette::panelDark, 1403, 776);
    g.fillRoundedRectangle (37, 69, 1366, 707, 13);
    fillTexture (g, faceplateTexture, 0.2f, { 38, 70, 1364, 705 }, 12);
    g.setColour (palette::panelOutline);
    g.drawRoundedRectangle (39, 71, 1362, 703, 12, 2.0f);
    g.setColour (palette::paleBronze.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (42, 74, 1356, 697, 10, 0.8f);

    // 11, 12 side rails
    for (const float railX : { 42.0f, 1362.0f })
    {
        fillLinear (g, palette::railLight, railX, 173, palette::railDark, railX + 36, 173);
        g.fillRoundedRectangle (railX, 173, 36, 542, 4);
        g.setColour (palette::shadowBrown);
        g.drawRoundedRectangle (railX + 2, 175, 32, 538, 3, 0.8f);
    }

    // 13 - 15 header bar
    fillLinear (g, palette::headerTop, 43, 74, palette::headerBottom, 43, 166);
    g.fillRoundedRectangle (43, 74, 1354, 92, 7);
    fillTexture (g, faceplateTexture, 0.26f, { 44, 75, 1352, 90 }, 6);
    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (43, 74, 1354, 92, 7, 1.0f);

    // 16 header texts
    drawText (g, "PRESET", { 150, 97, 100, 14 }, 9.5f, palette::tan, J::centredLeft, "Regular");
    drawText (g, "T A L V E X", { 468, 91, 240, 39 }, 37.0f, palette::cream, J::centredRight, "Light");
    drawText (g, "A C O U S T I C", { 725, 91, 265, 39 }, 34.0f, palette::gold, J::centredLeft, "Light");
    g.setFont (styledFont (13.0f, "Light", 0.12f));
    g.setColour (palette::tan);
    g.drawFittedText ("A D V A N C E D   P S Y C H O A C O U S T I C   E N H A N C E R",
                      { 390, 136, 660, 16 }, J::centred, 1, 0.0f);

    // 17 header caption and dividers
    paintHeaderCaptionAndDividers (g);

    // 18 upper module boxes, 19 rail lines, 20 lower module boxes
    paintModuleBoxes (g, true);
    g.setColour (palette::paleBronze.withAlpha ((juce::uint8) 0x8a));
    g.fillRect (48, 171, 1, 542);
    g.fillRect (1391, 171, 1, 542);
    paintModuleBoxes (g, false);

    // 21 grooves
    for (const auto& [gx, gy, gh] : { std::tuple<int, int, int> { 261, 556, 139 }, { 1093, 555, 138 },
                                      { 1175, 555, 138 }, { 1256, 555, 138 } })
    {
        g.setColour (palette::bronze.withAlpha ((juce::uint8) 0x9e));
        g.fillRect (gx, gy, 1, gh);
        g.setColour (palette::blueBlack.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (gx + 1, gy, 1, gh);
    }

    // 22 knob end-labels (23 - 26, the meters and lights, are live layers)
    paintKnobEndLabels (g);

    // 27 footer bar
    g.setColour (palette::boxDark);
    g.fillRoundedRectangle (24, 720, 1392, 39, 4);
    fillTexture (g, faceplateTexture, 0.22f, { 25, 721, 1390, 37 }, 3.5f);
    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xbf));
    g.drawRoundedRectangle (24, 720, 1392, 39, 4, 0.8f);

    // 28 footer texts
    drawText (g, "Psychoacoustic Processing    |    Musical Depth    |    Analog Feel    |    Modern Clarity",
              { 86, 730, 520, 16 }, 8.0f, palette::tan, J::centredLeft, "Regular");
    drawText (g, "H E A R   A   W I D E R   R E A L I T Y", { 510, 729, 420, 17 }, 9.0f, palette::gold,
              J::centred, "Bold");
    g.setColour (palette::gold.withAlpha ((juce::uint8) 0xc7));
    g.fillRect (470, 738, 30, 1);
    g.fillRect (940, 738, 30, 1);
    drawText (g, "VST3   |   64-BIT   |   OVERSAMPLING", { 1090, 730, 292, 16 }, 8.0f, palette::tan,
              J::centredRight, "Bold");

    // (29, the oversampling LED, is a live layer)

    // 30 screws
    for (const auto& [sx, sy] : { std::pair<float, float> { 49, 81 }, { 1391, 81 }, { 49, 773 }, { 1391, 773 },
                                  { 62, 183 }, { 1378, 183 }, { 62, 525 }, { 1378, 701 } })
        drawScrew (g, { sx, sy });
}

void KarvoSonicAudioProcessorEditor::paintModuleBoxes (juce::Graphics& g, bool upperRow) const
{
    for (const auto& b : moduleBoxes)
    {
        if ((b.y == 171) != upperRow)
            continue;
        const float x = (float) b.x, y = (float) b.y, w = (float) b.w, h = (float) b.h;
        fillLinear (g, palette::boxLight, x, y, palette::boxDark, x, y + h);
        g.fillRoundedRectangle (x, y, w, h, 6);
        fillTexture (g, faceplateTexture, 0.32f, { x + 1, y + 1, juce::jmax (0.0f, w - 2), h - 2 }, 5);
        g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (x, y, w, h, 6, 0.9f);
        g.setColour (palette::blueBlack.withAlpha ((juce::uint8) 0xe6));
        g.drawRoundedRectangle (x + 2, y + 2, juce::jmax (0.0f, w - 4), h - 4, 5, 0.8f);
        drawModuleTitle (g, { b.x, b.y, b.w, b.h }, b.title);
    }
}

//==============================================================================
void KarvoSonicAudioProcessorEditor::paintHeaderCaptionAndDividers (juce::Graphics& g) const
{
    const auto m = getMapping();
    const auto design = [&] (const juce::Component& c) { return m.toDesign (c.getBounds()); };
    const auto a = design (slotAButton), b = design (slotBButton), ia = design (analyzeButton);
    const auto redo = design (redoButton), hq = design (hqButton);

    drawText (g, "A / B", { a.getX() - 1, 86, 57, 12 }, 8.5f, palette::tan, J::centred, "Bold");

    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xb2));
    for (const int x : { a.getX() - 10, ia.getRight() + 4, b.getRight() + 10, redo.getRight() + 10, hq.getRight() + 9 })
        g.fillRect (x, 94, 1, 28);
}

void KarvoSonicAudioProcessorEditor::paintKnobEndLabels (juce::Graphics& g) const
{
    const auto m = getMapping();
    for (const auto& k : knobs)
    {
        if (k->minText.isEmpty() || k->maxText.isEmpty() || ! k->slider.isVisible())
            continue;

        const auto d = m.toDesign (k->slider.getBounds());
        const float side = (float) juce::jmin (d.getWidth(), d.getHeight());
        const float cx = (float) d.getX() + (float) d.getWidth() / 2.0f;
        const float cy = (float) d.getY() + (float) d.getHeight() / 2.0f;
        const bool midRow = k->paramId == "clarityfreq" || k->paramId == "clarity" || k->paramId == "midfocus";
        const float r = (midRow ? 0.32f : 0.41f) * side;
        const int labelY = juce::roundToInt (cy + 0.72f * r - 5.0f);
        const float lw = midRow ? 26.0f : juce::jmax (0.31f * side, 26.0f);
        const int lwInt = juce::roundToInt (lw);

        drawText (g, k->minText, { juce::roundToInt (cx - r - lw + 8.0f), labelY, lwInt, 12 }, 8.0f,
                  palette::cream, J::centredRight, "Regular");
        drawText (g, k->maxText, { juce::roundToInt (cx + r - 8.0f), labelY, lwInt, 12 }, 8.0f,
                  palette::cream, J::centredLeft, "Regular");
    }
}

void KarvoSonicAudioProcessorEditor::paintGainReduction (juce::Graphics& g) const
{
    const float v = displayGainReductionDb;
    const bool lit = v >= 0.25f;

    g.setColour (palette::displayBackground);
    g.fillRoundedRectangle (497, 426, 108, 22, 5);
    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xbf));
    g.drawRoundedRectangle (497, 426, 108, 22, 5, 0.8f);

    if (lit)
    {
        g.setColour (palette::grGlow.withAlpha ((juce::uint8) 0x38));
        g.fillEllipse (501, 430, 14, 14);
        g.setColour (palette::grLedOn);
    }
    else
    {
        g.setColour (palette::grLedOff);
    }
    g.fillEllipse (504.5f, 433.5f, 7, 7);

    g.setColour (lit ? palette::grRingOn : palette::grRingOff);
    g.drawEllipse (503.8f, 432.8f, 8.4f, 8.4f, 0.8f);

    drawText (g, "GR", { 513, 426, 22, 23 }, 8.5f, palette::tan, J::centred, "Bold");
    drawText (g, juce::String (v, 1) + " dB", { 539, 426, 62, 23 }, 9.0f, (lit ? palette::grTextOn : palette::cream),
              J::centredRight, "Bold");
}

void KarvoSonicAudioProcessorEditor::paintInputMeters (juce::Graphics& g) const
{
    const auto tan = palette::tan;
    drawSegmentedMeterBar (g, { 124, 385, 11, 88 }, vivoravi::meterNormalise (displayInputLeft));
    drawText (g, "L", { 122, 475, 15, 13 }, 8.0f, tan, J::centred, "Bold");
    drawSegmentedMeterBar (g, { 144, 385, 11, 88 }, vivoravi::meterNormalise (displayInputRight));
    drawText (g, "R", { 142, 475, 15, 13 }, 8.0f, tan, J::centred, "Bold");

    for (const auto& [y, label] : { std::pair<int, const char*> { 385, "0" }, { 407, "-6" }, { 429, "-12" },
                                    { 451, "-24" }, { 473, "-48" } })
    {
        g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (156, y, 18, 1);
        drawText (g, label, { 174, y - 6, 20, 12 }, 8.0f, tan, J::centredRight, "Regular");
    }
}

void KarvoSonicAudioProcessorEditor::paintOutputMeters (juce::Graphics& g) const
{
    const auto tan = palette::tan;
    drawText (g, "OUT", { 1264, 553, 81, 14 }, 8.0f, tan, J::centred, "Bold");
    drawSegmentedMeterBar (g, { 1269, 571, 8, 110 }, vivoravi::meterNormalise (displayOutputLeft));
    drawText (g, "L", { 1267, 686, 12, 12 }, 7.5f, tan, J::centred, "Bold");
    drawSegmentedMeterBar (g, { 1281, 571, 8, 110 }, vivoravi::meterNormalise (displayOutputRight));
    drawText (g, "R", { 1279, 686, 12, 12 }, 7.5f, tan, J::centred, "Bold");

    for (const auto& [y, label] : { std::pair<int, const char*> { 571, "0" }, { 598, "-6" }, { 626, "-12" },
                                    { 653, "-24" }, { 681, "-48" } })
    {
        g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xbf));
        g.fillRect (1291, y, 6, 1);
        drawText (g, label, { 1297, y - 6, 48, 12 }, 7.0f, tan, J::centredRight, "Regular");
    }
}

void KarvoSonicAudioProcessorEditor::paintCorrelationMeter (juce::Graphics& g) const
{
    const float c = displayCorrelation;

    g.setColour (palette::displayBackground);
    g.fillRoundedRectangle (693, 595, 250, 50, 6);
    g.setColour (palette::bronze);
    g.drawRoundedRectangle (693, 595, 250, 50, 6, 1.0f);
    g.setColour (palette::correlationTrack);
    g.fillRoundedRectangle (702, 606, 232, 28, 2);

    // Bar from the centre (x = 818) toward the reading; NaN and readings below -1 show as -1.
    g.setColour (c < 0.0f ? palette::amber : palette::meterGreen);
    const float t = (c < -1.0f || std::isnan (c)) ? 0.0f : (juce::jmin (c, 1.0f) + 1.0f) / 2.0f;
    const float x = 702.0f + 232.0f * t;
    g.fillRect (juce::jmin (x, 818.0f), 613.0f, juce::jmax (std::abs (x - 818.0f), 1.0f), 14.0f);

    g.setColour (palette::cream);
    g.fillRect (x - 1.2f, 608.0f, 2.4f, 24.0f);

    for (int i = 0; i <= 60; ++i)
    {
        const int xi = juce::roundToInt (702.0f + (float) i * 232.0f / 60.0f);
        const int top = i % 5 == 0 ? 623 : 627;
        g.setColour (correlationTickColour (i));
        g.fillRect (xi, top, 1, 632 - top);
    }

    const auto tan = palette::tan;
    drawText (g, "-1", { 693, 571, 28, 14 }, 8.0f, tan, J::centredLeft, "Regular");
    drawText (g, "-0.5", { 726, 571, 40, 14 }, 8.0f, tan, J::centred, "Regular");
    drawText (g, "0", { 806, 571, 24, 14 }, 8.0f, tan, J::centred, "Regular");
    drawText (g, "+0.5", { 868, 571, 40, 14 }, 8.0f, tan, J::centred, "Regular");
    drawText (g, "+1", { 915, 571, 28, 14 }, 8.0f, tan, J::centredRight, "Regular");

    if (c < 0.0f)
        drawText (g, "CHECK MONO", { 689, 689, 258, 13 }, 8.5f, palette::amber, J::centred, "Bold");
    else
        drawText (g, "MONO COMPATIBILITY", { 689, 689, 258, 13 }, 8.5f, tan, J::centred, "Bold");
}

void KarvoSonicAudioProcessorEditor::paintOversamplingLed (juce::Graphics& g) const
{
    g.setColour (hqButton.getToggleState() ? palette::gold : palette::paleBronze);
    g.fillEllipse (1384, 735, 8, 8);
}
