#include "DrawingHelpers.h"
#include "JuceCompat.h"

#include <cmath>

namespace vivoravi::drawing
{
juce::Font makeStyledFont (float height, const juce::String& style)
{
    auto options = compat::FontOptions (height, juce::Font::plain);
    if (style.isNotEmpty())
        options = options.withStyle (style);
    return compat::makeFont (options);
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
               juce::Colour colour, juce::Justification justification, const juce::String& style)
{
    g.setColour (colour);
    g.setFont (makeStyledFont (fontHeight, style));
    g.drawFittedText (text, area, justification, 1);
}

ModuleTitleLayout layoutModuleTitle (juce::Rectangle<int> area, const juce::String& title)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    const int n = title.length();

    ModuleTitleLayout layout;
    layout.titleWidth = juce::jmin (juce::roundToInt (8.0 * n + 18.0), w - 36);
    layout.titleX = x + w / 2 - layout.titleWidth / 2;

    const int leftStart = x + 18, leftEnd = layout.titleX - 8;
    if (leftEnd > leftStart)
        layout.leftRule = { leftStart, y + 25, leftEnd - leftStart, 1 };

    const int rightStart = layout.titleX + layout.titleWidth + 8, rightEnd = x + w - 18;
    if (rightEnd > rightStart)
        layout.rightRule = { rightStart, y + 25, rightEnd - rightStart, 1 };

    return layout;
}

void drawModuleTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto layout = layoutModuleTitle (area, title);

    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0xb2));
    if (! layout.leftRule.isEmpty())
        g.fillRect (layout.leftRule);
    if (! layout.rightRule.isEmpty())
        g.fillRect (layout.rightRule);

    drawText (g, title, { layout.titleX, area.getY() + 13, layout.titleWidth, 23 }, 12.5f,
              palette::cream, juce::Justification::centred, "Light");
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre)
{
    const float cx = centre.x, cy = centre.y;

    g.setGradientFill (juce::ColourGradient (palette::screwLight, cx - 9.0f, cy - 9.0f,
                                             palette::screwDark, cx + 9.0f, cy + 9.0f, true));
    g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);

    g.setColour (palette::screwRim.withAlpha ((juce::uint8) 0x94));
    g.drawEllipse (cx - 8.0f, cy - 8.0f, 16.0f, 16.0f, 0.8f);

    g.setColour (palette::shadowBrown);
    g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);

    g.setColour (palette::screwRing);
    g.drawEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 0.7f);

    g.setColour (palette::screwSlot);
    g.drawLine ({ cx - 4.0f, cy + 2.5f, cx + 4.0f, cy - 2.5f }, 1.2f);
}

int meterLitSegments (float level) noexcept
{
    // NaN compares false with everything; treat it like silence rather than passing it to roundToInt.
    if (! (level >= 0.0f))
        return 0;
    return juce::roundToInt (20.0f * juce::jmin (level, 1.0f));
}

juce::Rectangle<float> meterSegmentBounds (juce::Rectangle<float> area, int i) noexcept
{
    const float segmentHeight = juce::jmax ((area.getHeight() - 22.8f) / 20.0f, 1.0f);
    const float top = area.getY() + area.getHeight() - (float) i * (segmentHeight + 1.2f) + 1.2f;
    return { area.getX() + 1.5f, top, juce::jmax (area.getWidth() - 3.0f, 0.0f), segmentHeight };
}

void drawSegmentedMeterBar (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    const int lit = meterLitSegments (level);

    g.setColour (palette::meterBackground);
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (palette::bronze.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (area, 2.0f, 0.8f);

    for (int i = 1; i <= lit; ++i)
    {
        g.setColour (i >= 19 ? palette::amber : palette::meterGreen);
        g.fillRoundedRectangle (meterSegmentBounds (area, i), 0.8f);
    }
}

juce::Image trimTransparentBorder (const juce::Image& image)
{
    if (! image.isValid() || image.getFormat() == juce::Image::RGB)
        return image;

    const int width = image.getWidth(), height = image.getHeight();
    int minX = width, minY = height, maxX = -1, maxY = -1;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getAlpha() >= 13)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }

    if (maxX < 0)
        return image;

    const auto visible = juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX + 1, maxY + 1);
    if (visible == image.getBounds())
        return image;

    // getClippedImage shares the source's pixels and yields an invalid image for an empty box.
    return image.getClippedImage (visible.getIntersection (image.getBounds()));
}
} // namespace vivoravi::drawing
