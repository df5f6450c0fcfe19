/*
 * Tests SonicLook by painting into a recording Canvas and checking both the recorded draw
 * operations (kind, bounds, colour, fill, glyph font) and the rendered pixels. KnobPaint,
 * ButtonPaint and ToggleRender each set up a component's name, size and state, then call one
 * drawing method of the look in their constructor, so a test can inspect the canvas as soon as the
 * helper exists. The component's name chooses accent colours and layout variants. Scale and skin
 * images are set on the fixture's look before any helper paints, because painting reads them at
 * construction time.
 */
#include "PluginEditor.h"
#include "GraphicsTestSupport.h"

#include <cmath>

using vivoravi::test::Canvas;
using vivoravi::test::DrawOp;
using SonicLook = KarvoSonicAudioProcessorEditor::SonicLook;

namespace
{
// The sweep from startAngle to endAngle is 1.64 pi and is symmetric about 2 pi (straight up),
// since (1.18 + 2.82) / 2 = 2; a knob at 0.5 therefore points straight up.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = 1.18f * pi, endAngle = 2.82f * pi;

// An opaque ARGB image of one colour, used as a skin or cap bitmap that is easy to recognise in
// pixels and in draw operations.
juce::Image solidImage (juce::Colour colour, int w = 16, int h = 16)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// Keeps the draw order of the recorded operations, so the [0], [1] and back() indexing in the
// tests refers to the first, second and last matching draw.
std::vector<DrawOp> opsWithColour (const std::vector<DrawOp>& ops, juce::uint32 argb)
{
    std::vector<DrawOp> out;
    for (const auto& op : ops)
        if (op.isColour (argb))
            out.push_back (op);
    return out;
}

// Angle 0 points straight up and angles grow clockwise, because screen y grows downward; e.g.
// angle pi / 2 at radius r gives (c.x + r, c.y).
juce::Point<float> polar (juce::Point<float> c, float r, float angle)
{
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

// Flooring picks the pixel whose square contains the point, including for negative coordinates,
// where a plain cast would round toward zero.
juce::Colour pixelAt (const Canvas& canvas, juce::Point<float> p)
{
    return canvas.pixel ((int) std::floor (p.x), (int) std::floor (p.y));
}

/** The brightest pixel of the 3 x 3 block around a point. */
juce::Colour brightestAround (const Canvas& canvas, juce::Point<float> p)
{
    // A default Colour has brightness 0, so the first brighter pixel replaces it; searching the 3
    // x 3 block tolerates a thin antialiased line that misses the exact pixel.
    juce::Colour best;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = canvas.pixel ((int) std::floor (p.x) + dx, (int) std::floor (p.y) + dy);
            if (c.getBrightness() > best.getBrightness())
                best = c;
        }
    return best;
}

// Each edge is compared on its own, so a failure shows which of x, y, width or height is off.
void expectRectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}

/** Paints one knob of 100 x 100 pixels; its centre is (50, 50) and its radius R = 0.41 * 84. */
struct KnobPaint
{
    // The name is set before drawing because the look chooses the accent colour from the slider's
    // name; the knob fills the whole 100 x 100 canvas.
    KnobPaint (SonicLook& look, const juce::String& name, float pos) : canvas (100, 100)
    {
        slider.setName (name);
        look.drawRotarySlider (canvas.g, 0, 0, 100, 100, pos, startAngle, endAngle, slider);
    }

    // R = 34.44 pixels; the tests place arc, tick and pointer probes at offsets from this radius.
    static constexpr float radius = 0.41f * 84.0f;
    const juce::Point<float> centre { 50.0f, 50.0f };
    juce::Slider slider;
    Canvas canvas;
};

/** Paints a text button's background at w x h with the given toggle, hover and press states. */
struct ButtonPaint
{
    // The button is sized to match the canvas before drawing, so the background fills the canvas;
    // the white colour argument is the same in every call.
    ButtonPaint (SonicLook& look, const char* name, int w, int h, bool on, bool over = false, bool down = false)
        : button (name), canvas (w, h)
    {
        button.setSize (w, h);
        button.setToggleState (on, juce::dontSendNotification);
        look.drawButtonBackground (canvas.g, button, juce::Colours::white, over, down);
    }

    juce::TextButton button;
    Canvas canvas;
};

// Each test gets a fresh look, so changes to uiScale or the skin images in one test cannot reach
// another.
class SonicLookTest : public ::testing::Test
{
protected:
    SonicLook look;
};

// ---------------------------------------------------------------------------------------------- knobs

TEST_F (SonicLookTest, KnobAccentFollowsTheSliderName)
{
    // The empty name and "Input" both get the default accent, which shows the name match is
    // case-sensitive and that names the look does not recognise fall back to it.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "input", 0xffc87559 }, { "clarityfreq", 0xffc87559 }, { "width", 0xffc87559 }, { "monobass", 0xffc87559 },
        { "basscomp", 0xff8eb66c }, { "airfreq", 0xff8eb66c }, { "air", 0xff8eb66c }, { "drive", 0xff8eb66c },
        { "harmonicsamount", 0xff8eb66c },
        { "bassamount", 0xffd5a94f }, { "clarity", 0xffd5a94f }, { "midfocus", 0xffd5a94f }, { "output", 0xffd5a94f },
        { "mix", 0xffd5a94f }, { "outputdrive", 0xffd5a94f }, { "", 0xffd5a94f }, { "Input", 0xffd5a94f },
    };

    for (const auto& [name, accent] : cases)
    {
        SCOPED_TRACE (name);
        KnobPaint knob (look, name, 1.0f);

        // At full scale the value arc covers the whole track; straight up it is the accent colour.
        const auto top = polar (knob.centre, KnobPaint::radius + 2.0f, 2.0f * pi);
        // At pos 1.0 the arc covers the whole track; R + 2 is where the arc is probed in every
        // knob test.
        EXPECT_EQ (pixelAt (knob.canvas, top).getARGB(), accent);

        const auto strokes = opsWithColour (knob.canvas.renderer.ops, accent);
        // Exactly one operation uses the accent, so no other element of the knob shares the arc's
        // colour.
        EXPECT_EQ (strokes.size(), 1u); // the value arc and nothing else
    }
}

// At 0.5 the value angle is 2 pi, so only the early probe is lit; the top probe sits 0.15 rad past
// straight up, which stays on the unlit track.
TEST_F (SonicLookTest, ValueArcRunsFromTheStartAngleToTheValue)
{
    // Points on the arc a little after the start, straight up, and a little before the end.
    const float early = startAngle + 0.1f, late = endAngle - 0.1f;
    const struct { float pos; bool earlyLit, topLit, lateLit; } cases[] = {
        { 0.0f, false, false, false }, { 0.5f, true, false, false }, { 1.0f, true, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        KnobPaint knob (look, "input", c.pos);
        const auto colourAt = [&] (float angle) { return pixelAt (knob.canvas, polar (knob.centre, KnobPaint::radius + 2.0f, angle)).getARGB(); };
        // 0xff40372b is the unlit track colour, which shows wherever the value arc does not reach.
        const auto expected = [] (bool lit) { return lit ? 0xffc87559u : 0xff40372bu; };
        EXPECT_EQ (colourAt (early), expected (c.earlyLit));
        EXPECT_EQ (colourAt (2.0f * pi + 0.15f), expected (c.topLit));
        EXPECT_EQ (colourAt (late), expected (c.lateLit));
    }
}

TEST_F (SonicLookTest, PointerSitsAtTheValueAngleWithItsDotOnTheInnerEnd)
{
    for (const float pos : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (pos);
        KnobPaint knob (look, "drive", pos);
        // E.g. pos 0.5 gives 1.18 pi + 0.5 * 1.64 pi = 2 pi, straight up; pos 0 gives startAngle
        // and pos 1 gives endAngle.
        const float angle = startAngle + pos * (endAngle - startAngle);

        const auto cream = opsWithColour (knob.canvas.renderer.ops, 0xffeee7d9);
        // The line is drawn before the dot, so cream[1] is the dot: 4 pixels wide and centred at
        // radius 8 along the pointer angle.
        ASSERT_EQ (cream.size(), 2u); // the line, then the dot
        const auto dotCentre = polar (knob.centre, 8.0f, angle);
        EXPECT_NEAR (cream[1].bounds.getCentreX(), dotCentre.x, 1e-3f);
        EXPECT_NEAR (cream[1].bounds.getCentreY(), dotCentre.y, 1e-3f);
        EXPECT_NEAR (cream[1].bounds.getWidth(), 4.0f, 1e-3f);

        // The line runs from radius 8 to radius R - 12: near its outer end the pixels are cream; the
        // same radius in the opposite direction (the mirrored angle for the end stops) is not.
        const auto onPointer = polar (knob.centre, KnobPaint::radius - 14.0f, angle);
        // At the end stops the probe uses 4 pi - angle, the direction mirrored about the vertical
        // axis; e.g. pos 0 probes along endAngle.
        const auto elsewhere = polar (knob.centre, KnobPaint::radius - 14.0f, pos == 0.5f ? angle + pi : 4.0f * pi - angle);
        EXPECT_TRUE (vivoravi::test::rgbNear (brightestAround (knob.canvas, onPointer), juce::Colour (0xffeee7d9), 12));
        // A probe that lands on the track or cap stays below brightness 0.6, while the pointer is
        // near 0xffeee7d9.
        EXPECT_LT (brightestAround (knob.canvas, elsewhere).getBrightness(), 0.6f);
    }
}

// 41 ticks split into 9 major (every fifth, counting the first and last) and 32 minor, each group
// matched by its exact colour.
TEST_F (SonicLookTest, ScaleRingHas41TicksWithEveryFifthMajor)
{
    KnobPaint knob (look, "mix", 0.3f);
    const auto major = opsWithColour (knob.canvas.renderer.ops, 0xd9a28b62);
    const auto minor = opsWithColour (knob.canvas.renderer.ops, 0x8062513b);
    ASSERT_EQ (major.size(), 9u);
    ASSERT_EQ (minor.size(), 32u);

    // The first major tick points along the start angle, from radius R + 8 to R + 14.
    const auto from = polar (knob.centre, KnobPaint::radius + 8.0f, startAngle);
    // From R + 8 to R + 14 is 42.44 to 48.44 pixels; only the centre of the major tick's bounds is
    // checked.
    const auto to = polar (knob.centre, KnobPaint::radius + 14.0f, startAngle);
    EXPECT_NEAR (major[0].bounds.getCentreX(), (from.x + to.x) / 2.0f, 1e-3f);
    EXPECT_NEAR (major[0].bounds.getCentreY(), (from.y + to.y) / 2.0f, 1e-3f);
}

TEST_F (SonicLookTest, KnobCapIsTheBitmapWhenValidElseTheVectorCap)
{
    // d = 2 * (34.44 - 7) = 54.88, so capBox is 62.88 pixels square with its origin at 50 - 27.44
    // - 4 = 18.56.
    const float d = 2.0f * (KnobPaint::radius - 7.0f);
    const juce::Rectangle<float> capBox (50.0f - d / 2.0f - 4.0f, 50.0f - d / 2.0f - 4.0f, d + 8.0f, d + 8.0f);
    const juce::Point<float> belowCentre (50.0f, 62.0f); // on the cap, away from the pointer at 0.5

    // A valid bitmap replaces the vector cap: it is drawn once, scaled into capBox, and its pixels
    // show 12 pixels below the centre.
    look.knobCapImage = solidImage (juce::Colours::magenta);
    {
        KnobPaint knob (look, "air", 0.5f);
        const auto images = knob.canvas.renderer.opsOfKind (DrawOp::Kind::image);
        ASSERT_EQ (images.size(), 1u);
        EXPECT_TRUE (images[0].image == look.knobCapImage);
        expectRectNear (images[0].bounds, capBox);
        EXPECT_EQ (pixelAt (knob.canvas, belowCentre).getARGB(), juce::Colours::magenta.getARGB());
    }

    // An empty image is not valid, so the look falls back to the vector cap.
    look.knobCapImage = {};
    {
        KnobPaint knob (look, "air", 0.5f);
        EXPECT_TRUE (knob.canvas.renderer.opsOfKind (DrawOp::Kind::image).empty());

        // Skirt, cap and highlight are gradient fills; the skirt fills the same box the bitmap would.
        std::vector<DrawOp> gradients;
        // In draw order the three gradients are the skirt, the radial cap and the highlight; the
        // skirt shares capBox's x and width.
        for (const auto& op : knob.canvas.renderer.ops)
            if (op.fill.isGradient())
                gradients.push_back (op);
        ASSERT_EQ (gradients.size(), 3u);
        EXPECT_NEAR (gradients[0].bounds.getX(), capBox.getX(), 1e-3f);
        EXPECT_NEAR (gradients[0].bounds.getWidth(), capBox.getWidth(), 1e-3f);
        EXPECT_TRUE (gradients[1].fill.gradient->isRadial);

        // The shaded cap: an opaque dark grey between its two gradient colours.
        const auto px = pixelAt (knob.canvas, belowCentre);
        EXPECT_EQ (px.getAlpha(), 0xff);
        EXPECT_GT (px.getBrightness(), juce::Colour (0xff1b1c21).getBrightness());
        EXPECT_LT (px.getBrightness(), juce::Colour (0xff73757f).getBrightness());
    }
}

// ---------------------------------------------------------------------------------------------- buttons

TEST_F (SonicLookTest, ButtonSkinIsChosenByWidth)
{
    // The two skins differ in colour and size, so the image identity check shows which skin was
    // drawn.
    look.buttonSkinImage = solidImage (juce::Colours::red, 40, 10);
    look.iconButtonSkinImage = solidImage (juce::Colours::blue);

    // Widths 20 and 43 take the icon skin and 44 and 72 the wide skin, so the switch falls between
    // 43 and 44. The skin is inset 1 pixel, giving (1, 1, w - 2, 25) at height 27, with opacity
    // 0.78 when on and 0.55 when off.
    for (const auto& [width, expectIconSkin] : { std::pair { 43, true }, { 44, false }, { 20, true }, { 72, false } })
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + (on ? " on" : " off"));
            ButtonPaint paint (look, "IA", width, 27, on);
            auto& canvas = paint.canvas;

            const auto images = canvas.renderer.opsOfKind (DrawOp::Kind::image);
            ASSERT_EQ (images.size(), 1u);
            EXPECT_TRUE (images[0].image == (expectIconSkin ? look.iconButtonSkinImage : look.buttonSkinImage));
            expectRectNear (images[0].bounds, { 1.0f, 1.0f, (float) width - 2.0f, 25.0f });
            EXPECT_NEAR (images[0].fill.getOpacity(), on ? 0.78f : 0.55f, 0.002f);
        }
}

// The fixture's look has no skin images, so each button is a single rounded fill inset 1 pixel, 28
// high at a height of 30. Off, its middle pixel is exactly the fill colour.
TEST_F (SonicLookTest, InvalidSkinsFallBackToPlainRoundedFills)
{
    for (const int width : { 30, 74 })
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + (on ? " on" : " off"));
            ButtonPaint paint (look, "EVEN", width, 30, on);
            auto& canvas = paint.canvas;

            EXPECT_TRUE (canvas.renderer.opsOfKind (DrawOp::Kind::image).empty());
            const auto fills = opsWithColour (canvas.renderer.ops, on ? 0xff191520 : 0xff101116);
            ASSERT_EQ (fills.size(), 1u);
            EXPECT_EQ (fills[0].bounds, juce::Rectangle<float> (1.0f, 1.0f, (float) width - 2.0f, 28.0f));
            if (! on)
            {
                EXPECT_EQ (canvas.pixel (width / 2, 15).getARGB(), 0xff101116u);
            }
        }
}

// Across names, "header-hq" and "harmonics-odd" share one accent, "mono-bass-toggle" has another,
// and all other names take the default. The wash alpha rises from 0x33 to 0x4c when pressed, and
// the outline alpha from 0xd1 to 0xf2 when hovered.
TEST_F (SonicLookTest, ButtonAccentAndStateDrawings)
{
    struct Case { const char* name; juce::uint32 accentRGB; };
    const Case names[] = { { "header-hq", 0x8eb66c }, { "harmonics-odd", 0x8eb66c }, { "mono-bass-toggle", 0xc87559 },
                           { "A", 0xd5a94f }, { "ai-analysis", 0xd5a94f }, { "EVEN", 0xd5a94f }, { "input", 0xd5a94f } };

    for (const auto& c : names)
        for (const bool over : { false, true })
            for (const bool down : { false, true })
            {
                SCOPED_TRACE (juce::String (c.name) + (over ? " over" : "") + (down ? " down" : ""));
                ButtonPaint paint (look, c.name, 60, 30, true, over, down);
                const auto& ops = paint.canvas.renderer.ops;

                const auto wash = opsWithColour (ops, ((down ? 0x4cu : 0x33u) << 24) | c.accentRGB);
                const auto outline = opsWithColour (ops, ((over ? 0xf2u : 0xd1u) << 24) | c.accentRGB);
                ASSERT_FALSE (wash.empty());
                // The wash is inset 4 pixels: (4, 4, 52, 22) on a 60 x 30 button.
                EXPECT_EQ (wash[0].bounds, juce::Rectangle<float> (4.0f, 4.0f, 52.0f, 22.0f));
                ASSERT_EQ (outline.size(), 1u);
                // A stroke of width 1.35 centred on x = 2 puts the bounds' left edge half a stroke
                // further out.
                EXPECT_NEAR (outline[0].bounds.getX(), 2.0f - 1.35f / 2.0f, 1e-3f);

                // The outer glow straddles the component edge.
                const auto glow = opsWithColour (ops, 0x33000000u | c.accentRGB);
                ASSERT_FALSE (glow.empty());
                // The last glow operation reaches x = -2, outside the component's own bounds.
                EXPECT_NEAR (glow.back().bounds.getX(), -2.0f, 1e-3f);

                // The dark press shadow appears once when pressed and is absent otherwise.
                EXPECT_EQ (opsWithColour (ops, 0x29090806).size(), down ? 1u : 0u);
            }

    // Off: a bronze outline, brighter and thicker when hovered, and no accent at all.
    for (const bool over : { false, true })
    {
        // The outline x of 1 - 0.5 or 1 - 0.35 means a stroke 1.0 wide when hovered and 0.7 wide
        // when not, centred on x = 1.
        ButtonPaint paint (look, "header-hq", 60, 30, false, over);
        auto& canvas = paint.canvas;
        const auto outline = opsWithColour (canvas.renderer.ops, over ? 0xf262513b : 0x8562513b);
        ASSERT_EQ (outline.size(), 1u);
        EXPECT_NEAR (outline[0].bounds.getX(), 1.0f - (over ? 0.5f : 0.35f), 1e-3f);
        // An off button must contain no operation in the accent RGB, whatever its alpha.
        for (const auto& op : canvas.renderer.ops)
            EXPECT_NE (op.colour().getARGB() & 0xffffff, 0x8eb66cu);
    }
}

TEST_F (SonicLookTest, ButtonTextHeightsAndColoursAtScale09)
{
    // At scale 0.9 the heights 7.65, 8.55 and 9.0 are 8.5, 9.5 and 10 times the scale. The slot
    // buttons "A" and "B" keep 7.65 at any height, while other buttons go from 8.55 to 9.0 between
    // heights 30 and 31.
    look.uiScale = 0.9f;
    const struct { const char* name; int height; float fontHeight; } sizes[] = {
        { "A", 22, 7.65f }, { "B", 22, 7.65f }, { "B", 40, 7.65f },
        { "ai-analysis", 27, 8.55f }, { "EVEN", 30, 8.55f }, { "harmonics-odd", 31, 9.0f }, { "EVEN", 40, 9.0f } };

    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.name) + " h " + juce::String (s.height));
        juce::TextButton button (s.name);
        button.setButtonText ("AB");
        button.setSize (74, s.height);
        Canvas canvas (74, s.height);
        look.drawButtonText (canvas.g, button, false, false);

        const auto glyphs = canvas.renderer.glyphs();
        ASSERT_EQ (glyphs.size(), 2u);
        EXPECT_NEAR (glyphs[0].font.getHeight(), s.fontHeight, 1e-4f);
        EXPECT_EQ (glyphs[0].font.getTypefaceStyle(), "Regular");
    }

    // RGB follows the toggle state and alpha the mouse: 0xf0 at rest, 0xff hovered, and 0xb8
    // pressed, which wins over hover.
    const struct { bool on, over, down; juce::uint32 argb; } colours[] = {
        { false, false, false, 0xf0b3a58d }, { false, true, false, 0xffb3a58d }, { false, true, true, 0xb8b3a58d },
        { true, false, false, 0xf0eee7d9 }, { true, true, false, 0xffeee7d9 }, { true, false, true, 0xb8eee7d9 } };
    for (const auto& c : colours)
    {
        juce::TextButton button ("ODD");
        button.setSize (74, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        Canvas canvas (74, 30);
        look.drawButtonText (canvas.g, button, c.over, c.down);
        const auto glyphs = canvas.renderer.glyphs();
        ASSERT_FALSE (glyphs.empty());
        EXPECT_EQ (glyphs[0].colour().getARGB(), c.argb) << c.on << c.over << c.down;
    }
}

// ---------------------------------------------------------------------------------------------- toggles

struct ToggleRender
{
    // A toggle is drawn with over and down both false, so only its name, text, size and toggle
    // state vary.
    ToggleRender (SonicLook& look, const juce::String& name, const juce::String& text, bool on, int w = 52, int h = 27)
        : canvas (w, h)
    {
        button.setName (name);
        button.setButtonText (text);
        button.setSize (w, h);
        button.setToggleState (on, juce::dontSendNotification);
        look.drawToggleButton (canvas.g, button, false, false);
    }

    // Compares every pixel across this canvas's size, so both renders must be the same size.
    bool samePixelsAs (const ToggleRender& other) const
    {
        for (int y = 0; y < canvas.image.getHeight(); ++y)
            for (int x = 0; x < canvas.image.getWidth(); ++x)
                if (canvas.pixel (x, y) != other.canvas.pixel (x, y))
                    return false;
        return true;
    }

    juce::ToggleButton button;
    Canvas canvas;
};

TEST_F (SonicLookTest, ToggleLiteralsDoNotDependOnTheButtonText)
{
    // "header-hq" and "mono-bass-solo" draw a fixed literal: "XYZW" renders the same pixels as the
    // literal, and the glyph count equals the literal's length. 8.1 is 9 times 0.9.
    look.uiScale = 0.9f;
    const struct { const char* name; const char* literal; float height; const char* style; } cases[] = {
        { "header-hq", "HQ", 8.1f, "Regular" }, { "mono-bass-solo", "SOLO", 8.1f, "Bold" } };

    for (const auto& c : cases)
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? " on" : " off"));
            ToggleRender own (look, c.name, c.literal, on), other (look, c.name, "XYZW", on);
            EXPECT_TRUE (own.samePixelsAs (other));

            const auto glyphs = other.canvas.renderer.glyphs();
            ASSERT_EQ (glyphs.size(), (size_t) juce::String (c.literal).length());
            for (const auto& glyph : glyphs)
            {
                EXPECT_NEAR (glyph.font.getHeight(), c.height, 1e-4f);
                EXPECT_EQ (glyph.font.getTypefaceStyle(), c.style);
                EXPECT_EQ (glyph.colour().getARGB(), on ? 0xffeee7d9u : 0xffb3a58du);
            }
        }

    // The mono-maker "ON" toggle and the fallback draw the button's own text.
    for (const char* name : { "mono-bass-toggle", "BYPASS" })
    {
        // These two draw their own text, so "ON" and "OFF" render differently and "ON" gives two
        // glyphs.
        ToggleRender a (look, name, "ON", true, 60, 30), b (look, name, "OFF", true, 60, 30);
        EXPECT_FALSE (a.samePixelsAs (b)) << name;
        EXPECT_EQ (a.canvas.renderer.glyphs().size(), 2u) << name;
    }
}

// A toggle must begin with exactly the operation sequence drawButtonBackground gives for the same
// flags (kind, bounds and colour), then add at least one more.
TEST_F (SonicLookTest, TogglesStartWithTheButtonBackgroundForTheSameFlags)
{
    for (const char* name : { "header-hq", "mono-bass-toggle", "mono-bass-solo", "BYPASS" })
        for (const bool on : { false, true })
            for (const auto& [over, down] : { std::pair { false, false }, { true, false }, { true, true } })
            {
                SCOPED_TRACE (juce::String (name) + (on ? " on" : " off") + (over ? " over" : "") + (down ? " down" : ""));
                juce::ToggleButton button ("X");
                button.setName (name);
                button.setSize (52, 27);
                button.setToggleState (on, juce::dontSendNotification);

                Canvas background (52, 27), toggle (52, 27);
                look.drawButtonBackground (background.g, button, juce::Colours::white, over, down);
                look.drawToggleButton (toggle.g, button, over, down);

                const auto& expected = background.renderer.ops;
                const auto& actual = toggle.renderer.ops;
                ASSERT_GT (actual.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                {
                    EXPECT_EQ (actual[i].kind, expected[i].kind) << i;
                    EXPECT_EQ (actual[i].bounds, expected[i].bounds) << i;
                    EXPECT_EQ (actual[i].colour(), expected[i].colour()) << i;
                }
            }
}

TEST_F (SonicLookTest, HqToggleLedIsGreenWithAGlowWhenOn)
{
    for (const bool on : { false, true })
    {
        ToggleRender hq (look, "header-hq", "HQ", on, 52, 27);
        const float hh = 25.0f;
        // The LED is a 5.4-pixel square at (43, 10.8); a glow operation is drawn only when the
        // toggle is on.
        const juce::Rectangle<float> led (50.0f - 7.0f, hh / 2.0f - 1.7f, 5.4f, 5.4f);

        const auto leds = opsWithColour (hq.canvas.renderer.ops, on ? 0xff8eb66c : 0xff62513b);
        ASSERT_EQ (leds.size(), 1u);
        EXPECT_NEAR (leds[0].bounds.getX(), led.getX(), 1e-3f);
        EXPECT_NEAR (leds[0].bounds.getY(), led.getY(), 1e-3f);
        EXPECT_NEAR (leds[0].bounds.getWidth(), 5.4f, 1e-3f);
        EXPECT_EQ (opsWithColour (hq.canvas.renderer.ops, 0x2e8eb66c).size(), on ? 1u : 0u);

        EXPECT_TRUE (vivoravi::test::rgbNear (hq.canvas.pixel ((int) led.getCentreX(), (int) led.getCentreY()),
                                              juce::Colour (on ? 0xff8eb66c : 0xff62513b), 10));
        // The text area stops 12 pixels short of the right edge, clear of the LED.
        for (const auto& glyph : hq.canvas.renderer.glyphs())
            EXPECT_LT (glyph.bounds.getX(), 40.0f);
    }
}

TEST_F (SonicLookTest, FallbackToggleDrawsAnLedAndLeftAlignedBoldText)
{
    // Everything scales with k. At k = 1 the LED is at (10, 11.5), 7 wide; at k = 0.675 it is at
    // (6.75, 12.6375), 4.725 wide. The first glyph starts near round(23k): 23 or 16.
    for (const float k : { 1.0f, 0.675f })
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (juce::String (k) + (on ? " on" : " off"));
            look.uiScale = k;
            ToggleRender bypass (look, "BYPASS", "BYPASS", on, 120, 30);
            const float hh = 28.0f;

            const auto leds = opsWithColour (bypass.canvas.renderer.ops, on ? 0xff8eb66c : 0xffb3a58d);
            ASSERT_GE (leds.size(), 1u);
            EXPECT_EQ (leds[0].kind, DrawOp::Kind::path);
            EXPECT_NEAR (leds[0].bounds.getX(), 10.0f * k, 1e-3f);
            EXPECT_NEAR (leds[0].bounds.getY(), hh / 2.0f + 1.0f - 3.5f * k, 1e-3f);
            EXPECT_NEAR (leds[0].bounds.getWidth(), 7.0f * k, 1e-3f);

            const auto glyphs = bypass.canvas.renderer.glyphs();
            ASSERT_EQ (glyphs.size(), 6u);
            EXPECT_NEAR (glyphs[0].font.getHeight(), 10.0f * k, 1e-4f);
            EXPECT_EQ (glyphs[0].font.getTypefaceStyle(), "Bold");
            // Left-justified at x = round(23k): the first glyph starts right there.
            EXPECT_NEAR (glyphs[0].bounds.getX(), (float) juce::roundToInt (23.0f * k), 1.5f);
        }
}

// ---------------------------------------------------------------------------------------------- combo box

TEST_F (SonicLookTest, ComboBoxBodyArrowAndFont)
{
    // 10.8 is 12 times 0.9; an empty style name is accepted too.
    look.uiScale = 0.9f;
    juce::ComboBox box;
    EXPECT_NEAR (look.getComboBoxFont (box).getHeight(), 10.8f, 1e-4f);
    EXPECT_TRUE (look.getComboBoxFont (box).getTypefaceStyle() == "Regular"
                 || look.getComboBoxFont (box).getTypefaceStyle().isEmpty());

    // The box gets a parent so that disabling the parent alone shows its effect: a second
    // operation in 0xff62513b, and an arrow drawn in that colour.
    juce::Component parent;
    parent.addAndMakeVisible (box);
    box.setSize (257, 28);

    for (const bool down : { false, true })
        for (const bool parentEnabled : { true, false })
        {
            SCOPED_TRACE (juce::String (down ? "down" : "up") + (parentEnabled ? "" : " disabled parent"));
            parent.setEnabled (parentEnabled);
            Canvas canvas (257, 28);
            look.drawComboBox (canvas.g, 257, 28, down, 0, 0, 0, 0, box);
            const auto& ops = canvas.renderer.ops;

            const auto body = opsWithColour (ops, down ? 0xff302a39 : 0xff17181e);
            ASSERT_EQ (body.size(), 1u);
            // The body is inset 1 pixel, and only its colour changes when pressed.
            EXPECT_EQ (body[0].bounds, juce::Rectangle<float> (1.0f, 1.0f, 255.0f, 26.0f));
            EXPECT_EQ (opsWithColour (ops, 0xff62513b).size(), parentEnabled ? 1u : 2u);

            // The arrow: apex 2 pixels below the middle (not scaled), wings 4k to either side.
            const auto& arrow = ops.back();
            EXPECT_TRUE (arrow.isColour (parentEnabled ? 0xffb3a58d : 0xff62513b));
            // The arrow is the last operation, centred at 257 - 12.6 = 244.4. It reaches above y =
            // 12.2 and below y = 16, and its width lies between 7.2 and 8.7.
            const float ax = 257.0f - 14.0f * 0.9f;
            EXPECT_NEAR (arrow.bounds.getCentreX(), ax, 0.05f);
            EXPECT_GT (arrow.bounds.getBottom(), 14.0f + 2.0f);
            EXPECT_LT (arrow.bounds.getY(), 14.0f - 1.8f);
            EXPECT_GT (arrow.bounds.getWidth(), 8.0f * 0.9f);
            EXPECT_LT (arrow.bounds.getWidth(), 8.0f * 0.9f + 1.5f);
        }
}
} // namespace
