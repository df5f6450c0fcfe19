// vivoravi-sheet: renders every control of the editor's look in every state into one PNG, for visual review.
//
//   vivoravi-sheet OUTPUT.png [--vector]
//
// Two panels, at the faceplate scales 1.0 and 0.675 (the initial window): knobs at 0, 0.5 and 1 for each accent,
// text buttons and toggles off/on x normal/over/down, the preset combo box, and the six icon buttons
// normal/over/down/disabled. --vector paints with invalid images, showing the vector fallbacks.

#include "PluginEditor.h"
#include "DrawingHelpers.h"
#include "TALVEXVisualAssets.h"

#include "render/AtomicFileStream.h"

#include <cstdio>

namespace
{
using Editor = KarvoSonicAudioProcessorEditor;
using vivoravi::drawing::drawText;

constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.18f;
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.82f;

// Looks the name up in the embedded asset table and decodes the bytes through JUCE's image cache.
// An unknown name returns an invalid (null) juce::Image instead of stopping the tool.
juce::Image decode (const char* resourceName)
{
    int size = 0;
    const char* data = TALVEXVisualAssets::getNamedResource (resourceName, size);
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory (data, size);
}

// Converts a design size to pixels at scale k, rounding to the nearest integer. For example, at k
// = 0.675 the 145-unit input knob becomes 97.875, which rounds to 98 pixels.
int scaled (float k, int designUnits) { return juce::roundToInt ((float) designUnits * k); }

/** Cursor that lays out labelled cells left to right in rows. */
struct Sheet
{
    // g is held by reference, so a Sheet must not outlive the Graphics it draws into.
    juce::Graphics& g;
    // left is the column every row returns to. x and y are the next cell's top-left corner.
    // rowHeight is the tallest cell plus its label in the current row, and 0 means the row has no
    // cells yet.
    int left, x, y, rowHeight = 0;

    Sheet (juce::Graphics& gIn, int leftIn, int top) : g (gIn), left (leftIn), x (leftIn), y (top) {}

    void caption (const juce::String& text)
    {
        // The caption sets y directly and leaves rowHeight at 0. That way the newRow that follows
        // it adds no extra gap.
        newRow();
        drawText (g, text, { left, y, 1200, 18 }, 13.0f, vivoravi::palette::gold, juce::Justification::centredLeft, "Bold");
        y += 22;
    }

    void newRow()
    {
        // Only a row that received cells moves y down, by its tallest cell plus an 8-pixel gap.
        // Calling newRow twice, or just after a caption, adds no empty space.
        if (rowHeight > 0)
            y += rowHeight + 8;
        x = left;
        rowHeight = 0;
    }

    /** Paints one cell of w x h pixels with a label under it; paintFn draws in the cell's coordinates. */
    template <typename PaintFn>
    void cell (int w, int h, const juce::String& label, PaintFn&& paintFn)
    {
        // Narrow controls get a 64-pixel cell so their labels fit, and the drawing is centred in
        // it. For example, a 27-pixel button is offset by (64 − 27) / 2 = 18 pixels.
        const int cellW = juce::jmax (w, 64);
        {
            // The saved state restores the origin and clip after paintFn, so the label below is
            // drawn in sheet coordinates again.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (x + (cellW - w) / 2, y);
            g.reduceClipRegion (-4, -4, w + 8, h + 8); // room for the outer glow
            paintFn (g);
        }
        // The label sits 3 pixels under the cell and may overhang it by 4 pixels on each side.
        drawText (g, label, { x - 4, y + h + 3, cellW + 8, 12 }, 10.0f, vivoravi::palette::tan,
                  juce::Justification::centred, "Regular");
        x += cellW + 14;
        // The extra 16 pixels cover the 3-pixel gap and the 12-pixel label under the cell.
        rowHeight = juce::jmax (rowHeight, h + 16);
    }
};

// on is the toggle state. over and down go to the look as the highlighted and pressed flags. Every
// down state also sets over, as a pressed mouse is also over the button.
struct ButtonState { const char* label; bool on, over, down; };
constexpr ButtonState buttonStates[] = {
    { "off", false, false, false }, { "off over", false, true, false }, { "off down", false, true, true },
    { "on", true, false, false },   { "on over", true, true, false },   { "on down", true, true, true } };

// Draws one full panel at scale k from (left, top) and returns the y just below its last row,
// which main uses to crop the canvas. look.uiScale is left at k afterwards, so each panel call
// sets it again.
int renderPanel (juce::Graphics& g, Editor::SonicLook& look, const juce::Image& iconSkin, float k, int left, int top)
{
    look.uiScale = k;
    Sheet sheet (g, left, top);
    sheet.caption ("scale " + juce::String (k, 3));

    // Knobs, one row per accent, at 0, 0.5 and 1, with their design sizes.
    struct KnobSpec { const char* id; int w, h; };
    const KnobSpec knobs[] = { { "input", 145, 125 }, { "basscomp", 155, 141 }, { "clarity", 106, 158 }, { "mix", 73, 125 } };
    for (const auto& spec : knobs)
    {
        sheet.newRow();
        for (const float pos : { 0.0f, 0.5f, 1.0f })
        {
            // A fresh slider that is never shown serves only as the component argument that
            // drawRotarySlider receives, carrying the spec's name. pos is passed directly as the
            // proportional position.
            juce::Slider slider;
            slider.setName (spec.id);
            const int w = scaled (k, spec.w), h = scaled (k, spec.h);
            // The lambda captures by reference. It runs inside cell, before slider, w and h leave
            // scope.
            sheet.cell (w, h, juce::String (spec.id) + " " + juce::String (pos, 1), [&] (juce::Graphics& cg)
            {
                look.drawRotarySlider (cg, 0, 0, w, h, pos, rotaryStart, rotaryEnd, slider);
            });
        }
    }

    // Text buttons in every state.
    struct TextSpec { const char* name; const char* text; int w, h; };
    const TextSpec texts[] = { { "ai-analysis", "IA", 72, 27 }, { "A", "A", 27, 22 }, { "harmonics-odd", "ODD", 74, 30 },
                               { "EVEN", "EVEN", 74, 30 } };
    for (const auto& spec : texts)
    {
        sheet.newRow();
        for (const auto& state : buttonStates)
        {
            // The button exists only to be handed to the look's drawing methods. Its over and down
            // flags come from the table, not from mouse input.
            juce::TextButton button (spec.text);
            button.setName (spec.name);
            button.setSize (scaled (k, spec.w), scaled (k, spec.h));
            button.setToggleState (state.on, juce::dontSendNotification);
            sheet.cell (button.getWidth(), button.getHeight(), juce::String (spec.name) + " " + state.label, [&] (juce::Graphics& cg)
            {
                // The background is painted before the text so the text lands on top.
                look.drawButtonBackground (cg, button, juce::Colours::black, state.over, state.down);
                look.drawButtonText (cg, button, state.over, state.down);
            });
        }
    }

    // Toggles in every state.
    const TextSpec toggles[] = { { "header-hq", "HQ", 52, 27 }, { "mono-bass-toggle", "ON", 49, 32 },
                                 { "mono-bass-solo", "SOLO", 49, 30 }, { "BYPASS", "BYPASS", 96, 27 } };
    for (const auto& spec : toggles)
    {
        sheet.newRow();
        for (const auto& state : buttonStates)
        {
            juce::ToggleButton button (spec.text);
            button.setName (spec.name);
            button.setSize (scaled (k, spec.w), scaled (k, spec.h));
            button.setToggleState (state.on, juce::dontSendNotification);
            sheet.cell (button.getWidth(), button.getHeight(), juce::String (spec.name) + " " + state.label, [&] (juce::Graphics& cg)
            {
                look.drawToggleButton (cg, button, state.over, state.down);
            });
        }
    }

    // The preset combo box: normal, open (button down) and disabled, with its label text.
    sheet.newRow();
    // Each tuple gives the cell label, the pressed flag passed to drawComboBox, and the enabled
    // state.
    for (const auto& [label, down, enabled] : { std::tuple { "combo", false, true }, { "combo down", true, true },
                                                { "combo disabled", false, false } })
    {
        juce::ComboBox box;
        // The look is attached for the life of the box and detached again at the end of each pass,
        // before the box is destroyed.
        box.setLookAndFeel (&look);
        box.addItem ("Factory Default", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setColour (juce::ComboBox::textColourId, vivoravi::palette::cream);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        box.setSize (scaled (k, 286), scaled (k, 31));
        box.setEnabled (enabled);
        sheet.cell (box.getWidth(), box.getHeight(), label, [&] (juce::Graphics& cg)
        {
            // The box body is drawn with an empty button area. The loop then paints each child
            // component, such as the label text, moved to its own position inside the box.
            look.drawComboBox (cg, box.getWidth(), box.getHeight(), down, 0, 0, 0, 0, box);
            for (auto* child : box.getChildren())
            {
                juce::Graphics::ScopedSaveState save (cg);
                cg.setOrigin (child->getPosition());
                child->paintEntireComponent (cg, true);
            }
        });
        box.setLookAndFeel (nullptr);
    }

    // Icon buttons: one row per kind, normal / over / down / disabled, at their header sizes.
    struct IconSpec { const char* name; int kind, w, h; };
    const IconSpec icons[] = { { "Menu", 0, 30, 28 }, { "Previous preset", 1, 24, 27 }, { "Next preset", 2, 25, 27 },
                               { "Undo", 3, 28, 27 }, { "Redo", 4, 28, 27 }, { "Settings", 5, 28, 27 } };
    struct IconState { const char* label; bool over, down, enabled; };
    const IconState iconStates[] = { { "normal", false, false, true }, { "over", true, false, true },
                                     { "down", true, true, true }, { "disabled", false, false, false },
                                     { "disabled over", true, false, false } };
    // All 30 icon cells (6 kinds × 5 states) share rows that wrap, rather than one row per spec.
    sheet.newRow();
    for (const auto& spec : icons)
        for (const auto& state : iconStates)
        {
            Editor::IconButton button (spec.name, spec.kind);
            // The icon button gets the untrimmed skin, while setImages received a trimmed copy. In
            // --vector mode iconSkin is invalid.
            button.skinImage = iconSkin;
            button.setSize (scaled (k, spec.w), scaled (k, spec.h));
            button.setEnabled (state.enabled);
            // Icon cells are 64 pixels wide plus a 14-pixel gap, so they start at 0, 78, …, 468
            // and the eighth at 546 wraps. That gives seven per row, ending 532 pixels right of
            // left, which stays clear of the second panel 664 pixels to the right.
            if (sheet.x > left + 520)
                sheet.newRow();
            sheet.cell (button.getWidth(), button.getHeight(), juce::String (spec.name) + " " + state.label,
                        [&] (juce::Graphics& cg) { button.paintButton (cg, state.over, state.down); });
        }
    // Closes the last row so that sheet.y includes its height.
    sheet.newRow();
    return sheet.y;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE's GUI subsystem must be initialised before any image, font or component is created.
    juce::ScopedJuceInitialiser_GUI gui;

    juce::String output;
    bool vector = false;
    // Any argument that is not --vector or a help flag becomes the output path, and a later one
    // replaces an earlier one.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--vector")
            vector = true;
        else if (arg == "--help" || arg == "-h")
        {
            std::printf ("usage: vivoravi-sheet OUTPUT.png [--vector]\n");
            return 0;
        }
        else
            output = arg;
    }
    if (output.isEmpty())
    {
        std::fprintf (stderr, "usage: vivoravi-sheet OUTPUT.png [--vector]\n");
        // Usage errors exit with 2 and write failures with 1.
        return 2;
    }

    Editor::SonicLook look;
    juce::Image iconSkin;
    // With --vector, setImages is never called and iconSkin stays invalid.
    if (! vector)
    {
        using vivoravi::drawing::trimTransparentBorder;
        look.setImages (trimTransparentBorder (decode ("talvex_knob_cap_png")),
                        trimTransparentBorder (decode ("talvex_button_skin_png")),
                        trimTransparentBorder (decode ("talvex_icon_button_skin_png")));
        iconSkin = decode ("talvex_icon_button_skin_png");
    }

    // The canvas is a fixed 1300 × 2000 RGB image cleared to black. The two panels sit side by
    // side, at x = 16 and x = 680.
    juce::Image canvas (juce::Image::RGB, 1300, 2000, true);
    int bottom = 0;
    {
        // The Graphics lives in its own block so it is released before the canvas is cropped and
        // encoded.
        juce::Graphics g (canvas);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3124), 0.0f, 0.0f,
                                                 juce::Colour (0xff15120e), 0.0f, (float) canvas.getHeight(), false));
        g.fillAll();
        // Both panels start at y = 10, and the taller one decides where the canvas is cropped.
        bottom = juce::jmax (renderPanel (g, look, iconSkin, 1.0f, 16, 10),
                             renderPanel (g, look, iconSkin, 0.675f, 680, 10));
    }
    // Keeps 10 pixels below the taller panel, but never more than the canvas height. Anything
    // drawn past 2000 pixels is lost.
    const auto sheet = canvas.getClippedImage ({ 0, 0, canvas.getWidth(), juce::jmin (bottom + 10, canvas.getHeight()) });

    // A relative path resolves against the current directory, and an absolute path is used as
    // given.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (output));
    // writeThroughStream returns an empty string on success and an error message otherwise.
    const auto error = vivoravi::files::writeThroughStream (file, [&sheet] (juce::OutputStream& stream) {
        return juce::PNGImageFormat().writeImageToStream (sheet, stream);
    });
    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "vivoravi-sheet: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    return 0;
}
