#include "PluginEditor.h"
#include "DrawingHelpers.h"

#include <cmath>

namespace palette = vivoravi::palette;

using IconButton = KarvoSonicAudioProcessorEditor::IconButton;

IconButton::IconButton (const juce::String& buttonName, int kind)
    : juce::Button (buttonName), iconKind (kind)
{
}

IconButton::~IconButton()
{
    skinImage = {};
}

void IconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // isEnabled() is false when this button or any of its parents is disabled.
    const float enabledFactor = isEnabled() ? 1.0f : 0.28f;
    const float alpha = enabledFactor * (down ? 1.0f : (over ? 0.95f : 0.78f));
    const auto iconColour = palette::tan.withAlpha ((juce::uint8) (alpha >= 1.0f ? 0xff : juce::roundToInt (alpha * 255.0f)));
    const juce::Rectangle<float> inner (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    if (skinImage.isValid())
    {
        g.setOpacity (0.56f * enabledFactor);
        g.drawImage (skinImage, inner, juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }

    if (over || down)
    {
        g.setColour (palette::gold.withAlpha ((juce::uint8) (down ? 0x29 : 0x14)));
        g.fillRoundedRectangle (inner, 3.0f);
    }

    g.setColour (iconColour);
    if (iconKind < menu || iconKind > settings)
        return;

    const float u = h / (iconKind == menu ? 28.0f : 27.0f);
    const juce::Point<float> c (w / 2.0f, h / 2.0f);
    const auto at = [&] (float ux, float uy) { return juce::Point<float> (c.x + ux * u, c.y + uy * u); };
    const auto line = [&] (float x1, float y1, float x2, float y2, float thickness)
    {
        g.drawLine ({ at (x1, y1), at (x2, y2) }, thickness * u);
    };

    switch (iconKind)
    {
        case menu:
            for (const float y : { -5.0f, 0.0f, 5.0f })
                line (-8.0f, y, 8.0f, y, 1.3f);
            break;

        case previousPreset:
            line (2.5f, -6.0f, -3.5f, 0.0f, 1.3f);
            line (-3.5f, 0.0f, 2.5f, 6.0f, 1.3f);
            break;

        case nextPreset:
            line (-2.5f, -6.0f, 3.5f, 0.0f, 1.3f);
            line (3.5f, 0.0f, -2.5f, 6.0f, 1.3f);
            break;

        case undo:
        case redo:
        {
            // The curve leaves the lower side, arcs over the top and ends at the middle of the head's
            // base; the head then runs near corner -> tip -> far corner, pointing up.
            const float m = iconKind == undo ? -1.0f : 1.0f;
            juce::Path arrow;
            arrow.startNewSubPath (at (7.0f * m, 4.5f));
            arrow.cubicTo (at (10.0f * m, -4.0f), at (-5.0f * m, -8.0f), at (-6.0f * m, -1.5f));
            arrow.lineTo (at (-m, -1.5f));
            arrow.lineTo (at (-6.0f * m, -6.0f));
            arrow.lineTo (at (-11.0f * m, -1.5f));
            g.strokePath (arrow, juce::PathStrokeType (1.4f * u, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
            break;
        }

        case settings:
        {
            for (int i = 0; i < 8; ++i)
            {
                const float a = juce::MathConstants<float>::pi * 0.25f * (float) i;
                const float dx = std::cos (a), dy = std::sin (a);
                line (5.0f * dx, 5.0f * dy, 9.0f * dx, 9.0f * dy, 1.5f);
            }
            g.drawEllipse (c.x - 5.0f * u, c.y - 5.0f * u, 10.0f * u, 10.0f * u, 1.5f * u);
            g.drawEllipse (c.x - 1.8f * u, c.y - 1.8f * u, 3.6f * u, 3.6f * u, 1.2f * u);
            break;
        }

        default:
            break;
    }
}
