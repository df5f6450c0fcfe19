// Faceplate painting: module geometry, the design-space transform and the live elements, checked
// with pixel probes on a 1600 x 945 editor, where one design unit is exactly one pixel.

#include "EditorTestAccess.h"

#include <gtest/gtest.h>

using vivoravi::test::EditorFixture;
using vivoravi::test::colourDistance;
using Access = EditorTestAccess;

namespace
{
/** An editor at 1600 x 945 (scale 1, origin (80, 47)) whose faceplate can be probed in design units. */
struct UnitScaleFaceplate : EditorFixture
{
    UnitScaleFaceplate() { editor->setSize (1600, 945); }

    juce::Image image;
    void render() { image = paintFaceplate(); }
    juce::Colour at (int designX, int designY) const { return image.getPixelAt (designX + 80, designY + 47); }

    /** The rendered pixels of a design rectangle. */
    juce::Image region (juce::Rectangle<int> design) const
    {
        return image.getClippedImage (design.translated (80, 47)).createCopy();
    }

    /** Counts pixels in a design rectangle that satisfy a predicate. */
    template <typename Pred>
    int count (juce::Rectangle<int> design, Pred pred) const
    {
        int n = 0;
        for (int y = design.getY(); y < design.getBottom(); ++y)
            for (int x = design.getX(); x < design.getRight(); ++x)
                n += pred (at (x, y)) ? 1 : 0;
        return n;
    }
};

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::Colour opaqueOver (juce::Colour background, juce::Colour top) { return background.overlaidWith (top); }

const juce::Colour track (0xff1d1e25), amber (0xffe0b34f), meterGreen (0xff8eae67), meterBack (0xff07080b);
} // namespace

TEST (Faceplate, ModuleBoxesFillBothRowsFrom84To1354)
{
    const auto boxes = vivoravi::faceplateModuleBoxes();
    ASSERT_EQ (boxes.size(), 10u);
    const int widths[] = { 159, 206, 189, 336, 175, 185, 357, 226, 286, 389 };
    const char* titles[] = { "INPUT", "BASS SOUND", "BASS COMP", "MID-IN TUNE", "LC-EQ / INTENSITY", "STEREO EXPANDER",
                             "HARMONICS EXTENSION", "MONO MAKER", "CORRELATION", "OUTPUT" };
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const auto& [title, r] = boxes[i];
        EXPECT_EQ (title, titles[i]);
        EXPECT_EQ (r.getWidth(), widths[i]) << title;
        EXPECT_EQ (r.getY(), i < 6 ? 171 : 513);
        EXPECT_EQ (r.getHeight(), i < 6 ? 335 : 200);
        const bool firstInRow = i == 0 || i == 6;
        EXPECT_EQ (r.getX(), firstInRow ? 84 : boxes[i - 1].second.getRight() + 4) << title;
    }
    EXPECT_EQ (boxes[5].second.getRight(), 1354);
    EXPECT_EQ (boxes[9].second.getRight(), 1354);
}

TEST (Faceplate, UnitScaleEditorPaintsPanelAtDesignCoordinates)
{
    UnitScaleFaceplate f;
    f.render();
    // The panel's 2-unit outer edge covers design x 38..40, opaque 0xff070604.
    EXPECT_LT (colourDistance (f.at (39, 400), juce::Colour (0xff070604)), 3);
    // The rail lines are 1-unit light fills at x = 48 and x = 1391: a bump against both neighbours,
    // which show only the slowly varying rail gradient.
    for (const int x : { 48, 1391 })
    {
        const int mid = f.at (x, 400).getRed();
        const int sides = (f.at (x - 1, 400).getRed() + f.at (x + 1, 400).getRed()) / 2;
        EXPECT_GT (mid - sides, 20) << x;
    }
}

TEST (Faceplate, GainReductionLightsFromQuarterDecibel)
{
    UnitScaleFaceplate f;
    const auto reddish = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 140 && c.getBlue() < 150; };
    const auto creamy = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 190 && c.getBlue() > 170; };
    const juce::Rectangle<int> valueText { 539, 426, 62, 23 };

    struct Case { float db; bool lit; };
    for (const auto& c : { Case { 0.25f, true }, Case { 0.24f, false }, Case { 0.0f, false }, Case { 6.0f, true } })
    {
        SCOPED_TRACE (c.db);
        Access::displayGainReductionDb (*f.editor) = c.db;
        f.render();
        EXPECT_LT (colourDistance (f.at (508, 437), juce::Colour (c.lit ? 0xffff4352 : 0xff54242a)), 3);
        EXPECT_EQ (f.count (valueText, reddish) > 0, c.lit);
        EXPECT_EQ (f.count (valueText, creamy) > 0, ! c.lit);
    }
}

TEST (Faceplate, OversamplingLedFollowsTheHqToggle)
{
    UnitScaleFaceplate f;
    vivoravi::test::setParam (*f.processor, "oversample", 1.0f);
    f.render();
    EXPECT_EQ (f.at (1388, 739), juce::Colour (0xffd5a94f));
    vivoravi::test::setParam (*f.processor, "oversample", 0.0f);
    f.render();
    EXPECT_EQ (f.at (1388, 739), juce::Colour (0xffa28b62));
}

TEST (Faceplate, MeterSegmentsLitAndUnlit)
{
    UnitScaleFaceplate f;
    // Probes: bottom segment and top segment of the left input bar and of the right output bar.
    struct Probe { int x, yBottom, yTop; };
    const Probe inputLeft { 129, 471, 386 }, outputRight { 1285, 679, 572 };

    struct Case { float level; bool bottomLit, topLit; };
    const Case cases[] = {
        { 1.0f, true, true }, { 4.0f, true, true },           // full scale and above: all 20 lit
        { 0.0f, false, false }, { -0.5f, false, false },      // silence and nonsense: none lit
        { juce::Decibels::decibelsToGain (-48.0f), false, false },
        { juce::Decibels::decibelsToGain (-45.0f), true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        Access::displayInputLeft (*f.editor) = c.level;
        Access::displayOutputRight (*f.editor) = c.level;
        f.render();
        for (const auto& p : { inputLeft, outputRight })
        {
            EXPECT_EQ (f.at (p.x, p.yBottom), c.bottomLit ? meterGreen : meterBack);
            EXPECT_EQ (f.at (p.x, p.yTop), c.topLit ? amber : meterBack);
        }
        // The other channel stays dark.
        EXPECT_EQ (f.at (149, 471), meterBack);
    }
}

TEST (Faceplate, MeterNormalisation)
{
    const std::pair<float, float> cases[] = {
        { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.0f, 0.0f }, { -1.0f, 0.0f },
        { juce::Decibels::decibelsToGain (-48.0f), 0.0f }, { juce::Decibels::decibelsToGain (-60.0f), 0.0f },
        { juce::Decibels::decibelsToGain (-24.0f), 0.5f }, { juce::Decibels::decibelsToGain (-6.0f), 0.875f },
    };
    for (const auto& [level, expected] : cases)
        EXPECT_NEAR (vivoravi::meterNormalise (level), expected, 1e-5) << level;
}

TEST (Faceplate, CorrelationBarGrowsFromCentreAndClampsBeyondOne)
{
    UnitScaleFaceplate f;
    const juce::Rectangle<int> meter { 693, 595, 250, 50 };
    const auto renderAt = [&f, meter] (float c)
    {
        Access::displayCorrelation (*f.editor) = c;
        f.render();
        return f.region (meter);
    };

    renderAt (-1.0f);
    EXPECT_EQ (f.at (705, 615), amber);   // bar spans 702..818
    EXPECT_EQ (f.at (815, 615), amber);
    EXPECT_EQ (f.at (850, 615), track);
    EXPECT_EQ (f.at (750, 609), track);   // above the bar: plain track

    renderAt (1.0f);
    EXPECT_EQ (f.at (821, 615), meterGreen);   // bar spans 818..934
    EXPECT_EQ (f.at (930, 615), meterGreen);
    EXPECT_EQ (f.at (750, 615), track);

    renderAt (0.5f);
    EXPECT_EQ (f.at (870, 615), meterGreen);   // 818..876, needle at 876
    EXPECT_EQ (f.at (880, 615), track);
    EXPECT_EQ (f.at (876, 610), juce::Colour (0xffeee7d9));

    EXPECT_TRUE (sameImage (renderAt (1.0f), renderAt (5.0f)));
    EXPECT_TRUE (sameImage (renderAt (-1.0f), renderAt (-7.0f)));
    EXPECT_FALSE (sameImage (renderAt (-1.0f), renderAt (1.0f)));
}

TEST (Faceplate, CorrelationStatusTurnsAmberBelowZero)
{
    UnitScaleFaceplate f;
    const juce::Rectangle<int> status { 689, 689, 258, 13 };
    const auto amberish = [] (juce::Colour c) { return colourDistance (c, amber) < 40; };
    const auto tanish = [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffb3a58d)) < 30; };

    for (const auto& [c, checkMono] : { std::pair<float, bool> { -1.0f, true }, { -0.01f, true }, { 0.0f, false },
                                        { 0.3f, false }, { 1.0f, false } })
    {
        SCOPED_TRACE (c);
        Access::displayCorrelation (*f.editor) = c;
        f.render();
        EXPECT_EQ (f.count (status, amberish) > 0, checkMono);
        EXPECT_EQ (f.count (status, tanish) > 0, ! checkMono);
    }

    // "CHECK MONO" is shorter than "MONO COMPATIBILITY": fewer text pixels in the status line.
    const auto textPixels = [&] (float c)
    {
        Access::displayCorrelation (*f.editor) = c;
        f.render();
        return f.count (status, [] (juce::Colour p) { return p.getRed() > 120; });
    };
    EXPECT_LT (textPixels (-0.01f), textPixels (0.0f));
}

TEST (Faceplate, CorrelationScaleHas61TicksWith13Major)
{
    UnitScaleFaceplate f;
    Access::displayCorrelation (*f.editor) = -1.0f;   // needle at 702, bar left of 818 above the tick rows
    f.render();

    const auto tickColour = [] (int i)
    {
        const float u = (float) i / 60.0f;
        const auto c = u < 0.5f ? juce::Colour (0xffc87559).interpolatedWith (amber, 2.0f * u)
                                : amber.interpolatedWith (juce::Colour (0xff8eb66c), 2.0f * (u - 0.5f));
        return c.withAlpha ((juce::uint8) 0xd1);
    };

    std::map<int, int> tickAt;
    for (int i = 0; i <= 60; ++i)
        tickAt[juce::roundToInt (702.0f + (float) i * 232.0f / 60.0f)] = i;
    ASSERT_EQ (tickAt.size(), 61u);

    int minor = 0, major = 0;
    for (int x = 704; x <= 936; ++x)   // right of the needle
    {
        const auto background = x < 934 ? track : juce::Colour (0xff08090d);
        const auto lowRow = f.at (x, 630), highRow = f.at (x, 625);
        const auto it = tickAt.find (x);
        if (it == tickAt.end())
        {
            EXPECT_EQ (lowRow, background) << x;
            continue;
        }
        const auto expected = opaqueOver (background, tickColour (it->second));
        EXPECT_LT (colourDistance (lowRow, expected), 3) << "tick " << it->second;
        const bool isMajor = it->second % 5 == 0;
        if (x > 820)   // beyond the bar, the upper row shows major ticks only
        {
            EXPECT_EQ (colourDistance (highRow, expected) < 3, isMajor) << "tick " << it->second;
        }
        (isMajor ? major : minor)++;
    }
    EXPECT_EQ (major + minor, 60);   // tick 0 sits under the needle at 702
    EXPECT_EQ (major, 12);
    // The centre tick (i = 30, x = 702 + 30 x 232 / 60 = 818) is plain amber with alpha 0xd1, whatever the blend.
    EXPECT_LT (colourDistance (f.at (818, 630), opaqueOver (track, juce::Colour (0xd1e0b34f))), 3);

    // With the needle at the other end (+1, x = 934) tick 0 shows, a major tick at the track's left edge.
    Access::displayCorrelation (*f.editor) = 1.0f;
    f.render();
    EXPECT_LT (colourDistance (f.at (702, 625), opaqueOver (track, tickColour (0))), 3);
    EXPECT_LT (colourDistance (f.at (702, 630), opaqueOver (track, tickColour (0))), 3);
    EXPECT_EQ (f.at (701, 630), juce::Colour (0xff08090d));
}

TEST (Faceplate, EndLabelsOnlyForVisibleKnobsWithBothTexts)
{
    UnitScaleFaceplate f;
    auto* input = Access::knob (*f.editor, "input");
    // The input knob's end-labels sit under its slider: design (91, 209, 145, 125) at scale 1.
    const auto sliderDesign = f.editor->getMapping().toDesign (input->slider.getBounds());
    const juce::Rectangle<int> labelBand { sliderDesign.getX() - 10, sliderDesign.getBottom() - 40,
                                           sliderDesign.getWidth() + 20, 40 };
    const auto inkOf = [&] { return f.count (labelBand, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 140; }); };

    f.render();
    const int withLabels = inkOf();
    EXPECT_GT (withLabels, 10);

    input->slider.setVisible (false);
    f.render();
    EXPECT_EQ (inkOf(), 0);

    input->slider.setVisible (true);
    input->minText = {};
    f.render();
    EXPECT_EQ (inkOf(), 0);
}

TEST (Faceplate, CachedStaticLayersGiveTheSamePixelsAsDirectPainting)
{
    // The editor keeps its static layers as an image; what it paints must equal drawing every layer in
    // order, also after live values, toggles and the size change, and at a physical pixel scale of 2.
    EditorFixture f;
    auto& e = *f.editor;
    const auto render = [&e] (float pixelScale, bool cached)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) e.getWidth() * pixelScale),
                           juce::roundToInt ((float) e.getHeight() * pixelScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        if (cached)
            e.paint (g);
        else
            Access::paintUncached (e, g);
        return image;
    };
    const auto maxDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                worst = juce::jmax (worst, colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
        return worst;
    };

    render (1.0f, true);   // fills the cache
    Access::displayInputLeft (e) = 0.7f;
    Access::displayCorrelation (e) = -0.6f;
    Access::displayGainReductionDb (e) = 2.0f;
    vivoravi::test::setParam (*f.processor, "oversample", 1.0f);
    EXPECT_TRUE (sameImage (render (1.0f, true), render (1.0f, false)));

    e.setSize (1440, 850);
    EXPECT_TRUE (sameImage (render (1.0f, true), render (1.0f, false)));

    e.setSize (1080, 638);
    EXPECT_LE (maxDifference (render (2.0f, true), render (2.0f, false)), 2);
}
