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

// Derived shades: the faceplate's gradients, shadows and lights, the displays and the vector fallbacks of the
// skinned controls. Translucent uses take these (or the ten colours above) with an alpha.
inline const juce::Colour titleCream        { 0xffeadbb8 }; // product title
inline const juce::Colour subtitleTan       { 0xffc9b88e }; // product sub-title
inline const juce::Colour stripGlow         { 0xff9b7440 }; // glow of the bottom strip
inline const juce::Colour blueBlack         { 0xff050609 }; // panel and groove shadows, knob skirt outline
inline const juce::Colour panelLight        { 0xff514532 }; // faceplate gradient, top left
inline const juce::Colour panelDark         { 0xff15120e }; // faceplate gradient, bottom right
inline const juce::Colour panelOutline      { 0xff070604 }; // faceplate outer edge
inline const juce::Colour railLight         { 0xff887450 }; // side rail gradient, outer side
inline const juce::Colour railDark          { 0xff282117 }; // side rail gradient, inner side
inline const juce::Colour shadowBrown       { 0xff080705 }; // side rail outline, screw hole
inline const juce::Colour headerTop         { 0xff100e0b }; // header bar gradient, top
inline const juce::Colour headerBottom      { 0xff211b14 }; // header bar gradient, bottom
inline const juce::Colour boxLight          { 0xff241d15 }; // module box gradient, top
inline const juce::Colour boxDark           { 0xff13110e }; // module box gradient bottom, footer bar
inline const juce::Colour displayBackground { 0xff08090d }; // gain-reduction and correlation displays
inline const juce::Colour meterBackground   { 0xff07080b }; // segmented meter bars
inline const juce::Colour correlationTrack  { 0xff1d1e25 }; // correlation meter track
inline const juce::Colour grGlow            { 0xffed3d4b }; // gain-reduction LED glow
inline const juce::Colour grLedOn           { 0xffff4352 }; // gain-reduction LED, lit
inline const juce::Colour grLedOff          { 0xff54242a }; // gain-reduction LED, dark
inline const juce::Colour grRingOn          { 0xffffa0a5 }; // gain-reduction LED ring, lit
inline const juce::Colour grRingOff         { 0xff80545a }; // gain-reduction LED ring, dark
inline const juce::Colour grTextOn          { 0xffff6873 }; // gain-reduction reading while lit
inline const juce::Colour screwLight        { 0xff776547 }; // screw head gradient, lit side
inline const juce::Colour screwDark         { 0xff211a12 }; // screw head gradient, shaded side
inline const juce::Colour screwRim          { 0xffb49b69 }; // screw head rim
inline const juce::Colour screwRing         { 0xff8b7652 }; // screw hole ring
inline const juce::Colour screwSlot         { 0xffb9a376 }; // screw slot
inline const juce::Colour buttonFaceOn      { 0xff191520 }; // button face without a skin, on
inline const juce::Colour buttonFaceOff     { 0xff101116 }; // button face without a skin, off
inline const juce::Colour comboFace         { 0xff17181e }; // preset selector face
inline const juce::Colour comboFaceDown     { 0xff302a39 }; // preset selector face, pressed
inline const juce::Colour knobTrack         { 0xff40372b }; // knob value arc track
inline const juce::Colour knobSkirtLight    { 0xff777982 }; // vector knob skirt gradient, lit side
inline const juce::Colour knobSkirtDark     { 0xff121318 }; // vector knob skirt gradient, shaded side
inline const juce::Colour knobSkirtRim      { 0xff8f9099 }; // vector knob skirt rim
inline const juce::Colour knobCapLight      { 0xff73757f }; // vector knob cap gradient, centre
inline const juce::Colour knobCapDark       { 0xff1b1c21 }; // vector knob cap gradient, edge
inline const juce::Colour knobSheen         { 0xfff0eff8 }; // vector knob cap highlight
inline const juce::Colour knobCapOutline    { 0xff090a0e }; // vector knob cap outline
inline const juce::Colour knobCapRim        { 0xffa6a8b0 }; // vector knob cap inner rim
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
