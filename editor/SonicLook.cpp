/*
 * Paints the editor's buttons, toggles, preset combo box and rotary knobs in the bronze faceplate
 * palette. Each draw method picks its accent colour, text and layout from the component's name, so
 * renaming a component changes how it looks. Bitmap skins and the knob cap are used when valid,
 * with vector drawing in their place otherwise. Text sizes and most offsets are multiplied by
 * uiScale, which the editor sets in resized() and which must be current before painting.
 */
#include "PluginEditor.h"
#include "DrawingHelpers.h"

#include <cmath>

namespace palette = vivoravi::palette;

namespace
{
using vivoravi::drawing::drawText;

// The alpha is a 0..255 byte, so 0x33 (51) gives about 20% opacity and 0xf2 (242) about 95%.
juce::Colour withAlphaByte (juce::Colour opaque, int alpha)
{
    return opaque.withAlpha ((juce::uint8) alpha);
}

/** A rectangle whose derived width and height are clamped at zero. */
juce::Rectangle<float> clampedRect (float x, float y, float w, float h)
{
    // Keeps small components from producing negative sizes: a 1 px wide button gives w - 2 = -1,
    // which becomes 0.
    return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) };
}

// Angle 0 points straight up and grows clockwise, the same convention addCentredArc and the rotary
// angles use; angle pi/2 with radius 10 gives (centre.x + 10, centre.y).
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

/** Text colour of the buttons and toggles: cream when on, tan when off. */
juce::Colour onOffTextColour (bool on)
{
    return on ? palette::cream : palette::tan;
}
} // namespace

using SonicLook = KarvoSonicAudioProcessorEditor::SonicLook;

SonicLook::SonicLook() = default;

SonicLook::~SonicLook()
{
    knobCapImage = {};
    buttonSkinImage = {};
    iconButtonSkinImage = {};
}

void SonicLook::setImages (const juce::Image& knobCap, const juce::Image& buttonSkin, const juce::Image& iconButtonSkin)
{
    knobCapImage = knobCap;
    buttonSkinImage = buttonSkin;
    iconButtonSkinImage = iconButtonSkin;
}

// Knob parameter IDs and a few button names share this table, so a knob and its matching button
// get the same accent. Any name not listed, including an empty one, falls through to gold.
juce::Colour SonicLook::knobAccent (const juce::String& name)
{
    if (name == "input" || name == "clarityfreq" || name == "width" || name == "monobass" || name == "mono-bass-toggle")
        return vivoravi::palette::copper;
    if (name == "basscomp" || name == "airfreq" || name == "air" || name == "drive" || name == "harmonicsamount"
        || name == "header-hq" || name == "harmonics-odd")
        return vivoravi::palette::green;
    return vivoravi::palette::gold;
}

// Only these three button names get a non-gold accent.
juce::Colour SonicLook::buttonAccent (const juce::String& name)
{
    if (name == "header-hq" || name == "harmonics-odd")
        return vivoravi::palette::green;
    if (name == "mono-bass-toggle")
        return vivoravi::palette::copper;
    return vivoravi::palette::gold;
}

//==============================================================================
void SonicLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                      bool over, bool down)
{
    // The supplied background colour is ignored; the look comes from the toggle state, the hover
    // and press flags and the name-based accent.
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool on = button.getToggleState();
    const auto inner = clampedRect (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    // Buttons narrower than 44 px are taken to be header icon buttons and get the icon skin
    // instead of the regular button skin.
    const auto& skin = button.getWidth() < 44 ? iconButtonSkinImage : buttonSkinImage;
    const auto accent = buttonAccent (button.getName());

    if (skin.isValid())
    {
        g.setOpacity (on ? 0.78f : 0.55f);
        g.drawImage (skin, inner, juce::RectanglePlacement::stretchToFit);
        // Opacity is reset so the accent washes and outlines drawn next are not faded by the
        // skin's opacity.
        g.setOpacity (1.0f);
    }
    else
    {
        g.setColour (on ? palette::buttonFaceOn : palette::buttonFaceOff);
        g.fillRoundedRectangle (inner, 4.0f);
    }

    if (on)
    {
        // When on, a faint accent fill (stronger while pressed) sits inside a bright accent
        // outline (brighter on hover).
        g.setColour (withAlphaByte (accent, down ? 0x4c : 0x33));
        g.fillRoundedRectangle (clampedRect (4.0f, 4.0f, w - 8.0f, h - 8.0f), 3.0f);
        g.setColour (withAlphaByte (accent, over ? 0xf2 : 0xd1));
        g.drawRoundedRectangle (clampedRect (2.0f, 2.0f, w - 4.0f, h - 4.0f), 4.0f, 1.35f);
        g.setColour (withAlphaByte (accent, 0x33));
        // This glow ring starts at -1, one pixel outside the component's edge, and is 2 px thick.
        g.drawRoundedRectangle (clampedRect (-1.0f, -1.0f, w + 2.0f, h + 2.0f), 5.0f, 2.0f);
    }
    else
    {
        // When off, only a bronze outline is drawn, brighter and thicker while hovered.
        g.setColour (palette::bronze.withAlpha ((juce::uint8) (over ? 0xf2 : 0x85)));
        g.drawRoundedRectangle (inner, 4.0f, over ? 1.0f : 0.7f);
    }

    if (down)
    {
        // A translucent ink layer darkens the face while the button is held down.
        g.setColour (palette::ink.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (clampedRect (3.0f, 3.0f, w - 6.0f, h - 6.0f), 3.0f);
    }
}

void SonicLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    const auto name = button.getName();
    // Slot buttons "A" and "B" use 8.5, buttons under 31 px tall 9.5, others 10, all before
    // scaling; at uiScale 1.5 a 28 px tall button gets 9.5 * 1.5 = 14.25.
    const float baseHeight = (name == "A" || name == "B") ? 8.5f : (h < 31 ? 9.5f : 10.0f);

    const auto rgb = onOffTextColour (button.getToggleState());
    const float fraction = down ? 0.72f : (over ? 1.0f : 0.94f);
    // Pressed text is dimmed to 0.72 and resting text to 0.94 (0.94 * 255 rounds to 240); hover
    // shows it fully opaque.
    const auto colour = withAlphaByte (rgb, juce::roundToInt (fraction * 255.0f));

    drawText (g, button.getButtonText(), { 2, 1, juce::jmax (w - 4, 0), juce::jmax (h - 2, 0) },
              baseHeight * uiScale, colour, juce::Justification::centred, "Regular");
}

void SonicLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool over, bool down)
{
    // Toggles reuse the text-button background so both kinds share skin, accent and hover
    // handling.
    drawButtonBackground (g, button, juce::Colour(), over, down);

    const int w = button.getWidth(), h = button.getHeight();
    const int hh = juce::jmax (h - 2, 0);
    const float k = uiScale;
    const bool on = button.getToggleState();
    const auto textColour = onOffTextColour (on);
    const auto name = button.getName();
    const juce::Rectangle<int> textArea (2, 1, juce::jmax (w - 4, 0), juce::jmax (h - 2, 0));

    // The HQ toggle paints the fixed hqText rather than its button text, leaves 12 px on the right
    // for an LED, and draws a green halo behind the LED when on.
    if (name == "header-hq")
    {
        drawText (g, vivoravi::panel::hqText, { 1, 0, juce::jmax (w - 12, 0), h }, 9.0f * k, textColour,
                  juce::Justification::centred, "Regular");

        // For w = 60 and h = 24, hh is 22 and the LED's top-left is (51, 9.3); the 11.4 px halo
        // starts 3 px up and left, so both circles share the centre (53.7, 12).
        const juce::Point<float> p ((float) juce::jmax (w - 2, 0) - 7.0f, (float) hh / 2.0f - 1.7f);
        if (on)
        {
            g.setColour (palette::green.withAlpha ((juce::uint8) 0x2e));
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 11.4f, 11.4f);
        }
        g.setColour (on ? palette::green : palette::bronze);
        g.fillEllipse (p.x, p.y, 5.4f, 5.4f);
    }
    else if (name == "mono-bass-toggle")
    {
        drawText (g, button.getButtonText(), textArea, 9.5f * k, textColour, juce::Justification::centred, "Regular");
    }
    else if (name == "mono-bass-solo")
    {
        // The solo toggle always shows soloText in bold, whatever its button text is.
        drawText (g, vivoravi::panel::soloText, textArea, 9.0f * k, textColour, juce::Justification::centred, "Bold");
    }
    else
    {
        // Any other toggle gets a round LED at the left, green when on and tan when off, with its
        // text starting 23 px (scaled) from the left edge.
        g.setColour (on ? palette::green : palette::tan);
        g.fillEllipse (10.0f * k, (float) hh / 2.0f + 1.0f - 3.5f * k, 7.0f * k, 7.0f * k);

        // The width is deliberately not clamped: a button too narrow for the LED simply shows no text.
        drawText (g, button.getButtonText(),
                  { juce::roundToInt (23.0f * k), 0, w - juce::roundToInt (27.0f * k), h },
                  10.0f * k, textColour, juce::Justification::centredLeft, "Bold");
    }
}

void SonicLook::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                              int, int, int, int, juce::ComboBox& box)
{
    const float k = uiScale;
    // The arrow button rectangle passed in is ignored; the box is one rounded face with a down
    // arrow 14 px (scaled) from its right edge.
    const auto r = clampedRect (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);

    g.setColour (isButtonDown ? palette::comboFaceDown : palette::comboFace);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (palette::bronze);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const float ax = (float) width - 14.0f * k, cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (ax - 4.0f * k, cy - 2.0f * k);
    arrow.lineTo (ax, cy + 2.0f);
    arrow.lineTo (ax + 4.0f * k, cy - 2.0f * k);

    // A disabled box shows its arrow in bronze instead of tan.
    g.setColour (box.isEnabled() ? palette::tan : palette::bronze);
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font SonicLook::getComboBoxFont (juce::ComboBox&)
{
    // The combo box text is 12 units scaled by uiScale, so it grows with the faceplate.
    return vivoravi::drawing::makeStyledFont (12.0f * uiScale);
}

void SonicLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                  float startAngle, float endAngle, juce::Slider& slider)
{
    // An 8 px margin is kept on every side for the tick ring; for a 100 x 100 slider the inner
    // square is 84 and the radius is 0.41 * 84 = 34.44.
    const float innerW = (float) juce::jmax (width - 16, 0), innerH = (float) juce::jmax (height - 16, 0);
    const float radius = 0.41f * juce::jmin (innerW, innerH);
    const juce::Point<float> c ((float) x + 8.0f + innerW / 2.0f, (float) y + 8.0f + innerH / 2.0f);
    // The pointer angle is interpolated linearly, so pos 0.5 lands halfway between the start and
    // end angles.
    const float angle = startAngle + pos * (endAngle - startAngle);
    const auto accent = knobAccent (slider.getName());

    // Scale ring: 41 ticks, every fifth one long and bright.
    for (int i = 0; i <= 40; ++i)
    {
        // Ticks 0, 5, ..., 40 are the nine major ones; they start 8 px outside the radius and
        // minor ones 10 px, and all end at radius + 14.
        const float t = startAngle + ((float) i / 40.0f) * (endAngle - startAngle);
        const bool major = i % 5 == 0;
        g.setColour (major ? palette::paleBronze.withAlpha ((juce::uint8) 0xd9) : palette::bronze.withAlpha ((juce::uint8) 0x80));
        g.drawLine ({ onCircle (c, radius + (major ? 8.0f : 10.0f), t), onCircle (c, radius + 14.0f, t) },
                    major ? 1.2f : 0.7f);
    }

    const juce::PathStrokeType arcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    // The track and value arcs share one radius and stroke; the value arc covers only the span
    // from the start angle to the current angle.
    track.addCentredArc (c.x, c.y, radius + 2.0f, radius + 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (palette::knobTrack);
    g.strokePath (track, arcStroke);

    juce::Path value;
    value.addCentredArc (c.x, c.y, radius + 2.0f, radius + 2.0f, 0.0f, startAngle, angle, true);
    g.setColour (accent);
    g.strokePath (value, arcStroke);

    // Body: the bitmap cap, or a vector cap with skirt, rims, shaded top and highlight.
    const float d = 2.0f * (radius - 7.0f);
    // The cap diameter is 2 * (radius - 7); with radius 34.44 it is 54.88, and t is its top-left
    // corner.
    const juce::Point<float> t (c.x - d / 2.0f, c.y - d / 2.0f);

    if (knobCapImage.isValid())
    {
        // The bitmap cap is stretched 4 px beyond the cap on each side, the same area the vector
        // skirt fills.
        g.drawImage (knobCapImage, clampedRect (t.x - 4.0f, t.y - 4.0f, d + 8.0f, d + 8.0f),
                     juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        const auto skirt = clampedRect (t.x - 4.0f, t.y - 4.0f, d + 8.0f, d + 8.0f);
        g.setGradientFill (juce::ColourGradient (palette::knobSkirtLight, t.x - 4.0f, t.y - 4.0f,
                                                 palette::knobSkirtDark, t.x + d + 4.0f, t.y + d + 4.0f, false));
        g.fillEllipse (skirt);
        g.setColour (palette::blueBlack);
        g.drawEllipse (skirt, 1.2f);
        g.setColour (palette::knobSkirtRim.withAlpha ((juce::uint8) 0xb8));
        g.drawEllipse (clampedRect (t.x - 2.0f, t.y - 2.0f, d + 4.0f, d + 4.0f), 0.8f);

        const auto cap = clampedRect (t.x, t.y, d, d);
        // A radial gradient lit from just up and left of centre shades the cap, and a fading sheen
        // ellipse is laid over its upper part.
        g.setGradientFill (juce::ColourGradient (palette::knobCapLight, c + juce::Point<float> (-0.10f, -0.18f) * radius,
                                                 palette::knobCapDark, c + juce::Point<float> (0.55f, 0.72f) * radius,
                                                 true));
        g.fillEllipse (cap);

        g.setGradientFill (juce::ColourGradient (palette::knobSheen.withAlpha ((juce::uint8) 0x1f), t.x + 0.5f * d, t.y + 0.08f * d,
                                                 palette::knobSheen.withAlpha ((juce::uint8) 0x00), t.x + 0.5f * d, t.y + 0.66f * d, false));
        g.fillEllipse (clampedRect (t.x + 0.2f * d, t.y + 0.08f * d, 0.6f * d, 0.58f * d));

        g.setColour (palette::knobCapOutline);
        g.drawEllipse (cap, 1.8f);
        g.setColour (palette::knobCapRim.withAlpha ((juce::uint8) 0x61));
        g.drawEllipse (clampedRect (t.x + 4.0f, t.y + 4.0f, d - 8.0f, d - 8.0f), 0.8f);
    }

    // Pointer with a dot on its inner end.
    const auto inner = onCircle (c, 8.0f, angle);
    g.setColour (palette::cream);
    // The pointer runs from 8 px out from the centre to 12 px inside the radius, so it stays on
    // the cap and clear of the arc.
    g.drawLine ({ inner, onCircle (c, radius - 12.0f, angle) }, 2.0f);
    g.fillEllipse (inner.x - 2.0f, inner.y - 2.0f, 4.0f, 4.0f);
}
