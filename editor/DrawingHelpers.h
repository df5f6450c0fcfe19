#pragma once

// Shared drawing helpers of the editor: the faceplate palette, one line of styled text, module titles,
// screw heads, the 20-segment meter bar and the trimming of transparent image borders.
// All coordinates are in the caller's current transform (design units on the faceplate).

#include <JuceHeader.h>

namespace vivoravi::palette
{
inline const juce::Colour ink        { 0xff090806 }; // window fill, transparent ends of glows
inline const juce::Colour bronze     { 0xff62513b }; // frames, borders, dividers, scale marks
inline const juce::Colour paleBronze { 0xffa28b62 }; // inner panel edge, rail lines, major knob ticks
inline const juce::Colour cream      { 0xffeee7d9 }; // primary text, pointers, "on" text
inline const juce::Colour tan        { 0xffb3a58d }; // secondary text, labels, "off" text
inline const juce::Colour gold       { 0xffd5a94f }; // emblem, accent text, default accent
inline const juce::Colour copper     { 0xffc87559 }; // accent for level and frequency controls
inline const juce::Colour green      { 0xff8eb66c }; // accent for dynamics and drive controls, LEDs
inline const juce::Colour meterGreen { 0xff8eae67 }; // meter segments, positive correlation
inline const juce::Colour amber      { 0xffe0b34f }; // meter top segments, negative correlation, warnings
} // namespace vivoravi::palette

namespace vivoravi::drawing
{
/** A font of the default sans-serif typeface with the given height and style name ("Bold", "Light",
    "Regular"); an empty style gives the plain font. */
juce::Font makeStyledFont (float height, const juce::String& style = {});

/** One line of text fitted into the area (no minimum horizontal scale beyond the framework's default). */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
               juce::Colour colour, juce::Justification justification, const juce::String& style);

/** Where a module title and its two side rules go inside a module box. A rule with zero width is not drawn. */
struct ModuleTitleLayout
{
    int titleWidth = 0;
    int titleX = 0;
    juce::Rectangle<int> leftRule, rightRule;
};

ModuleTitleLayout layoutModuleTitle (juce::Rectangle<int> area, const juce::String& title);

/** A centred light title 13 units below the box top with 1-unit rules at y + 25 on both sides. */
void drawModuleTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);

/** An 18-unit slotted screw head lit from its top-left. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre);

/** Number of lit segments (0 to 20) that a level fraction lights; negative or NaN levels light none. */
int meterLitSegments (float level) noexcept;

/** Rectangle of segment i (1 = bottom, 20 = top) in a meter bar occupying the area. */
juce::Rectangle<float> meterSegmentBounds (juce::Rectangle<float> area, int i) noexcept;

/** A 20-segment vertical meter on a dark rounded background; the top two segments are amber. */
void drawSegmentedMeterBar (juce::Graphics& g, juce::Rectangle<float> area, float level);

/** Crops an ARGB image to the bounding box of its pixels with alpha 13 or more. The result shares the
    source's pixels. Invalid images, RGB images, images with no visible pixel and images whose visible
    pixels already reach all four edges come back unchanged. */
juce::Image trimTransparentBorder (const juce::Image& image);
} // namespace vivoravi::drawing
