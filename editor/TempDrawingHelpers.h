/*
 * Paints parts of the editor's look onto a juce::Graphics: single-line text, a centred module
 * title between two thin rules, a screw head and a twenty-segment level meter. It also crops fully
 * transparent margins off an image. Each drawing function sets its own colour or fill before it
 * paints, so they can be called in any order. drawModuleTitle paints its text through drawText.
 */
#pragma once

// TEMPORARY: minimal drawing helpers used by the editor until the shared DrawingHelpers land.
// Delete this file (and switch the includes) as soon as editor/DrawingHelpers.h is on main.

#include <JuceHeader.h>
#include "JuceCompat.h"

namespace vivoravi::tempdraw
{
// Draws at most one line, which drawFittedText shrinks or shortens to fit the area.
inline void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                      juce::Colour colour, juce::Justification justification, const juce::String& style)
{
    g.setColour (colour);
    g.setFont (compat::makeFont (compat::FontOptions (fontHeight, juce::Font::plain).withStyle (style)));
    g.drawFittedText (text, area, justification, 1);
}

inline void drawModuleTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    // The title box grows 8 px per character plus 18, capped at the width less two 18 px margins.
    // For example, 5 characters in w = 200 give tw = 58 and tx = x + 71.
    const int tw = juce::jmin (juce::roundToInt (8.0 * title.length() + 18.0), w - 36);
    const int tx = x + w / 2 - tw / 2;
    g.setColour (juce::Colour (0xb262513b));
    // Each rule runs from the 18 px margin to 8 px short of the title box. It is skipped when that
    // span would be empty or negative, as with a long title in a narrow area.
    if (tx - 8 > x + 18)
        g.fillRect (x + 18, y + 25, (tx - 8) - (x + 18), 1);
    if (x + w - 18 > tx + tw + 8)
        g.fillRect (tx + tw + 8, y + 25, (x + w - 18) - (tx + tw + 8), 1);
    drawText (g, title, { tx, y + 13, tw, 23 }, 12.5f, juce::Colour (0xffeee7d9), juce::Justification::centred, "Light");
}

inline void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff776547), c.x - 9, c.y - 9,
                                             juce::Colour (0xff211a12), c.x + 9, c.y + 9, true));
    g.fillEllipse (c.x - 9, c.y - 9, 18, 18);
    g.setColour (juce::Colour (0x94b49b69));
    g.drawEllipse (c.x - 8, c.y - 8, 16, 16, 0.8f);
    g.setColour (juce::Colour (0xff080705));
    g.fillEllipse (c.x - 6, c.y - 6, 12, 12);
    g.setColour (juce::Colour (0xff8b7652));
    g.drawEllipse (c.x - 6, c.y - 6, 12, 12, 0.7f);
    g.setColour (juce::Colour (0xffb9a376));
    g.drawLine (c.x - 4, c.y + 2.5f, c.x + 4, c.y - 2.5f, 1.2f);
}

inline void drawSegmentedMeterBar (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    // A negative level lights no segments, and a level above 1 lights all 20. For example, 0.5
    // lights 10.
    const int n = level < 0.0f ? 0 : juce::roundToInt (20.0f * juce::jmin (level, 1.0f));
    g.setColour (juce::Colour (0xff07080b));
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (juce::Colour (0x8c62513b));
    g.drawRoundedRectangle (area, 2.0f, 0.8f);
    if (n <= 0)
        return;
    // The 22.8 is the 19 gaps of 1.2 px between 20 segments, so a full meter fills the height.
    // Each segment is at least 1 px tall.
    const float sh = juce::jmax ((area.getHeight() - 22.8f) / 20.0f, 1.0f);
    for (int i = 1; i <= n; ++i)
    {
        // Segment 1 sits on the bottom edge (its top is bottom − sh), and each later segment sits
        // sh + 1.2 higher.
        const float top = area.getBottom() - (float) i * (sh + 1.2f) + 1.2f;
        // Segments 19 and 20 take the second colour.
        g.setColour (juce::Colour (i >= 19 ? 0xffe0b34f : 0xff8eae67));
        g.fillRoundedRectangle (area.getX() + 1.5f, top, area.getWidth() - 3.0f, sh, 0.8f);
    }
}

inline juce::Image trimTransparentBorder (const juce::Image& image)
{
    // Invalid images and images without an alpha channel are returned as they are.
    if (! image.isValid() || image.getFormat() == juce::Image::RGB)
        return image;
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Pixels with an alpha of 13 or more count as visible.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() >= 13)
            {
                minX = juce::jmin (minX, x); maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y); maxY = juce::jmax (maxY, y);
            }
    // When no pixel is visible, the image is returned untouched.
    if (maxX < 0)
        return image;
    const juce::Rectangle<int> box (minX, minY, maxX + 1 - minX, maxY + 1 - minY);
    if (box == image.getBounds())
        return image;
    const auto clipped = box.getIntersection (image.getBounds());
    return clipped.isEmpty() ? juce::Image() : image.getClippedImage (clipped);
}
} // namespace vivoravi::tempdraw
