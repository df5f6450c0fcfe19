#pragma once

// Headless painting support for tests: a GUI initialiser shared by the whole test run, and a software
// renderer that also records what was drawn (path, rectangle, image and glyph operations with the fill
// that was current), so that tests can check geometry the pixels cannot show exactly.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vivoravi::test
{
/** Keeps the JUCE GUI subsystem (message manager, fonts) alive for the whole test run. */
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment());

/** One recorded drawing operation, in the coordinates given to juce::Graphics (before its transform). */
struct DrawOp
{
    enum class Kind { path, rect, image, glyph };

    Kind kind;
    juce::Rectangle<float> bounds; // path bounds, rectangle, image destination, or glyph origin (zero size)
    juce::FillType fill;           // the fill (colour or gradient) with the opacity that was current
    juce::Font font;               // the current font (meaningful for glyphs)
    juce::Image image;             // the image drawn (image operations only)
    juce::Path path;               // the path filled, already transformed (path operations only)

    juce::Colour colour() const { return fill.colour; }
    bool isColour (juce::uint32 argb) const { return fill.isColour() && fill.colour.getARGB() == argb; }
};

/** Software renderer that records each operation before rendering it. */
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    std::vector<DrawOp> ops;

    void setFill (const juce::FillType& f) override
    {
        currentFill = f;
        LowLevelGraphicsSoftwareRenderer::setFill (f);
    }

    void setOpacity (float opacity) override
    {
        currentFill.setOpacity (opacity);
        LowLevelGraphicsSoftwareRenderer::setOpacity (opacity);
    }

    void setFont (const juce::Font& f) override
    {
        currentFont = f;
        LowLevelGraphicsSoftwareRenderer::setFont (f);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        record (DrawOp::Kind::rect, r.toFloat());
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        record (DrawOp::Kind::rect, r);
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto& op = record (DrawOp::Kind::path, p.getBoundsTransformed (t));
        op.path = p;
        op.path.applyTransform (t);
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }

    void drawImage (const juce::Image& im, const juce::AffineTransform& t) override
    {
        auto& op = record (DrawOp::Kind::image, im.getBounds().toFloat().transformedBy (t));
        op.image = im;
        LowLevelGraphicsSoftwareRenderer::drawImage (im, t);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        record (DrawOp::Kind::glyph, juce::Rectangle<float> (t.getTranslationX(), t.getTranslationY(), 0.0f, 0.0f));
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawOp> opsOfKind (DrawOp::Kind kind) const
    {
        std::vector<DrawOp> out;
        for (const auto& op : ops)
            if (op.kind == kind)
                out.push_back (op);
        return out;
    }

    std::vector<DrawOp> glyphs() const { return opsOfKind (DrawOp::Kind::glyph); }

private:
    DrawOp& record (DrawOp::Kind kind, juce::Rectangle<float> bounds)
    {
        ops.push_back ({ kind, bounds, currentFill, currentFont, {}, {} });
        return ops.back();
    }

    juce::FillType currentFill;
    juce::Font currentFont;
};

/** A transparent ARGB image with a recording graphics context on it. */
struct Canvas
{
    explicit Canvas (int w, int h, juce::Image::PixelFormat format = juce::Image::ARGB)
        : image (format, w, h, true), renderer (image), g (renderer) {}

    juce::Colour pixel (int x, int y) const { return image.getPixelAt (x, y); }

    juce::Image image;
    RecordingRenderer renderer;
    juce::Graphics g;
};

/** True when the two colours' RGB channels differ by at most the tolerance each. */
inline bool rgbNear (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}
} // namespace vivoravi::test
