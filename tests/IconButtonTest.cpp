#include "PluginEditor.h"
#include "GraphicsTestSupport.h"

#include <cmath>

using vivoravi::test::Canvas;
using vivoravi::test::DrawOp;
using IconButton = KarvoSonicAudioProcessorEditor::IconButton;

namespace
{
/** Paints an icon button of the given kind and size in a given state. */
struct IconPaint
{
    IconPaint (int kind, int w, int h, bool over, bool down, bool enabled = true, juce::Image skin = {})
        : button ("icon", kind), canvas (w, h)
    {
        parent.setSize (w, h);
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, w, h);
        button.skinImage = skin;
        parent.setEnabled (enabled); // a disabled parent disables the button too
        button.paintButton (canvas.g, over, down);
    }

    /** Operations drawn in the icon colour: everything after the skin and the wash. */
    std::vector<DrawOp> iconOps() const
    {
        std::vector<DrawOp> out;
        for (const auto& op : canvas.renderer.ops)
            if (op.kind == DrawOp::Kind::path && (op.colour().getARGB() & 0xffffff) == 0xb3a58d)
                out.push_back (op);
        return out;
    }

    juce::Component parent;
    IconButton button;
    Canvas canvas;
};

juce::Image solidSkin()
{
    juce::Image image (juce::Image::ARGB, 12, 12, false);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

TEST (IconButton, IconAlphaSkinOpacityAndWashPerState)
{
    const struct { bool enabled, over, down; juce::uint8 iconAlpha; juce::uint32 wash; float skinOpacity; } cases[] = {
        { true, false, false, 0xc7, 0, 0.56f },
        { true, true, false, 0xf2, 0x14d5a94f, 0.56f },
        { true, false, true, 0xff, 0x29d5a94f, 0.56f },
        { true, true, true, 0xff, 0x29d5a94f, 0.56f },
        { false, false, false, 0x38, 0, 0.1568f },
        { false, true, false, 0x44, 0x14d5a94f, 0.1568f },
        { false, false, true, 0x47, 0x29d5a94f, 0.1568f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enabled ? "enabled" : "disabled") + (c.over ? " over" : "") + (c.down ? " down" : ""));
        IconPaint paint (IconButton::menu, 30, 28, c.over, c.down, c.enabled, solidSkin());
        const auto& ops = paint.canvas.renderer.ops;
        ASSERT_FALSE (ops.empty());

        // Skin first, stretched into the inset rectangle, at 0.56 times the enabled factor.
        ASSERT_EQ (ops[0].kind, DrawOp::Kind::image);
        EXPECT_TRUE (ops[0].image == paint.button.skinImage);
        EXPECT_NEAR (ops[0].bounds.getX(), 1.0f, 1e-4f);
        EXPECT_NEAR (ops[0].bounds.getWidth(), 28.0f, 1e-4f);
        EXPECT_NEAR (ops[0].bounds.getHeight(), 26.0f, 1e-4f);
        EXPECT_NEAR (ops[0].fill.getOpacity(), c.skinOpacity, 0.5f / 255.0f + 1e-4f);

        // The wash only while hovered or pressed, over the same rectangle.
        size_t next = 1;
        if (c.wash != 0)
        {
            ASSERT_GT (ops.size(), 1u);
            EXPECT_TRUE (ops[1].isColour (c.wash));
            EXPECT_EQ (ops[1].bounds, juce::Rectangle<float> (1.0f, 1.0f, 28.0f, 26.0f));
            next = 2;
        }

        // Then three bars, all in the tan icon colour with the state's alpha byte.
        ASSERT_EQ (ops.size(), next + 3);
        for (size_t i = next; i < ops.size(); ++i)
            EXPECT_TRUE (ops[i].isColour (juce::Colour (0xb3a58d).withAlpha (c.iconAlpha).getARGB()))
                << std::hex << ops[i].colour().getARGB();
    }
}

TEST (IconButton, InvalidSkinIsSkippedButWashAndIconRemain)
{
    IconPaint paint (IconButton::settings, 28, 27, true, false);
    const auto& ops = paint.canvas.renderer.ops;
    EXPECT_TRUE (paint.canvas.renderer.opsOfKind (DrawOp::Kind::image).empty());
    ASSERT_FALSE (ops.empty());
    EXPECT_TRUE (ops[0].isColour (0x14d5a94f));
    EXPECT_EQ (paint.iconOps().size(), 10u); // eight spokes, ring and hub
}

TEST (IconButton, KindsOutsideTheTableDrawNoIcon)
{
    for (const int kind : { -1, 6, 42 })
    {
        IconPaint paint (kind, 28, 27, false, true, true, solidSkin());
        EXPECT_EQ (paint.canvas.renderer.ops.size(), 2u) << kind; // skin and wash only
        EXPECT_TRUE (paint.iconOps().empty()) << kind;
    }
}

TEST (IconButton, MenuBarsAt28PixelsAre16LongAnd5Apart)
{
    IconPaint paint (IconButton::menu, 30, 28, false, false);
    const auto bars = paint.iconOps();
    ASSERT_EQ (bars.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (bars[i].bounds.getX(), 15.0f - 8.0f, 1e-3f);
        EXPECT_NEAR (bars[i].bounds.getWidth(), 16.0f, 1e-3f);
        EXPECT_NEAR (bars[i].bounds.getHeight(), 1.3f, 1e-3f);
        EXPECT_NEAR (bars[i].bounds.getCentreY(), 14.0f + 5.0f * ((float) i - 1.0f), 1e-3f);
    }
}

TEST (IconButton, ChevronAndGearGeometryScaleWithHeight)
{
    // Height 54 gives u = 2 for every icon but the menu; the centre is (w / 2, h / 2).
    const float u = 2.0f;
    const juce::Point<float> c (20.0f, 27.0f);

    {
        IconPaint prev (IconButton::previousPreset, 40, 54, false, false);
        IconPaint next (IconButton::nextPreset, 40, 54, false, false);
        const auto p = prev.iconOps(), n = next.iconOps();
        ASSERT_EQ (p.size(), 2u);
        ASSERT_EQ (n.size(), 2u);
        // The previous chevron's tip is on the left at x = -3.5u, the next chevron's on the right.
        EXPECT_LT (p[0].bounds.getX(), c.x - 3.5f * u);
        EXPECT_GT (p[0].bounds.getX(), c.x - 3.5f * u - 1.3f * u);
        EXPECT_GT (n[0].bounds.getRight(), c.x + 3.5f * u);
        EXPECT_LT (n[0].bounds.getRight(), c.x + 3.5f * u + 1.3f * u);
        for (const auto* ops : { &p, &n })
        {
            EXPECT_NEAR ((*ops)[0].bounds.getY(), c.y - 6.0f * u - 0.65f * u * 0.707f, 0.6f);
            EXPECT_NEAR ((*ops)[1].bounds.getBottom(), c.y + 6.0f * u + 0.65f * u * 0.707f, 0.6f);
        }
    }

    {
        IconPaint gear (IconButton::settings, 40, 54, false, false);
        const auto ops = gear.iconOps();
        ASSERT_EQ (ops.size(), 10u);
        // Spoke 0 runs along +x from radius 5 to 9; spoke 2 (90 degrees) points down (+y).
        EXPECT_NEAR (ops[0].bounds.getX(), c.x + 5.0f * u, 1e-3f);
        EXPECT_NEAR (ops[0].bounds.getRight(), c.x + 9.0f * u, 1e-3f);
        EXPECT_NEAR (ops[0].bounds.getCentreY(), c.y, 1e-3f);
        EXPECT_NEAR (ops[2].bounds.getY(), c.y + 5.0f * u, 1e-3f);
        EXPECT_NEAR (ops[2].bounds.getBottom(), c.y + 9.0f * u, 1e-3f);
        // Spoke 1 at 45 degrees: its centre is at radius 7 along the diagonal toward +x, +y.
        EXPECT_NEAR (ops[1].bounds.getCentreX(), c.x + 7.0f * u * 0.70710678f, 1e-3f);
        EXPECT_NEAR (ops[1].bounds.getCentreY(), c.y + 7.0f * u * 0.70710678f, 1e-3f);
        // Ring of diameter 10u stroked 1.5u, hub of 3.6u stroked 1.2u.
        EXPECT_NEAR (ops[8].bounds.getWidth(), 10.0f * u + 1.5f * u, 0.05f);
        EXPECT_NEAR (ops[9].bounds.getWidth(), 3.6f * u + 1.2f * u, 0.05f);
        EXPECT_NEAR (ops[9].bounds.getCentreX(), c.x, 1e-3f);
    }
}

int inkAlpha (const Canvas& canvas, int x, int y) { return canvas.pixel (x, y).getAlpha(); }

TEST (IconButton, UndoArrowIsTheMirrorImageOfRedo)
{
    for (const int height : { 27, 54 })
    {
        SCOPED_TRACE (height);
        const int w = 28 * height / 27;
        IconPaint undo (IconButton::undo, w, height, false, false);
        IconPaint redo (IconButton::redo, w, height, false, false);

        int inked = 0, asymmetric = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int a = inkAlpha (undo.canvas, x, y);
                inked += a > 0;
                EXPECT_NEAR (a, inkAlpha (redo.canvas, w - 1 - x, y), 6) << x << "," << y;
                asymmetric += std::abs (a - inkAlpha (undo.canvas, w - 1 - x, y)) > 64;
            }
        EXPECT_GT (inked, 40);
        EXPECT_GT (asymmetric, 10); // the arrow is not symmetric itself, so the mirror check means something

        // Undo's head (the topmost ink, at y = -6u) is on the right of the centre; redo's on the left.
        const auto topInkX = [&] (const Canvas& canvas)
        {
            for (int y = 0; y < height; ++y)
            {
                float sum = 0.0f, weight = 0.0f;
                for (int x = 0; x < w; ++x)
                {
                    sum += (float) x * (float) inkAlpha (canvas, x, y);
                    weight += (float) inkAlpha (canvas, x, y);
                }
                if (weight > 200.0f)
                    return sum / weight + 0.5f;
            }
            return -1.0f;
        };
        const float u = (float) height / 27.0f;
        EXPECT_NEAR (topInkX (undo.canvas), (float) w / 2.0f + 6.0f * u, 1.0f * u);
        EXPECT_NEAR (topInkX (redo.canvas), (float) w / 2.0f - 6.0f * u, 1.0f * u);
    }
}

} // namespace
