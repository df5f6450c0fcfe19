// Build-time generator of the application icon from the plug-in's own artwork: the knob cap, trimmed to its
// visible part, centred on a transparent square, with a pointer in the colour of the editor's knob pointers.
//   vivoravi-make-icon SIZE OUT.png

#include "DrawingHelpers.h"
#include "TALVEXVisualAssets.h"

#include <JuceHeader.h>

#include "render/AtomicFileStream.h"

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const int size = argc == 3 ? juce::String (argv[1]).getIntValue() : 0;
    if (size < 16 || size > 1024)
    {
        std::fprintf (stderr, "usage: vivoravi-make-icon SIZE OUT.png (SIZE 16 to 1024)\n");
        return 2;
    }

    int dataSize = 0;
    const auto* data = TALVEXVisualAssets::getNamedResource ("talvex_knob_cap_png", dataSize);
    const auto cap = data != nullptr ? vivoravi::drawing::trimTransparentBorder (juce::ImageFileFormat::loadFrom (data, (size_t) dataSize))
                                     : juce::Image();
    if (! cap.isValid())
    {
        std::fprintf (stderr, "vivoravi-make-icon: the knob cap image is missing\n");
        return 1;
    }

    juce::Image icon (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (icon);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto area = juce::Rectangle<float> ((float) size, (float) size).reduced ((float) size * 0.04f);
        g.drawImage (cap, area, juce::RectanglePlacement::centred);

        // The pointer, pointing up and a little to the right as a knob at two thirds would.
        const auto centre = area.getCentre();
        const auto radius = area.getWidth() * 0.5f;
        const auto angle = juce::MathConstants<float>::pi * 0.25f;
        const juce::Point<float> inner (centre.x + std::sin (angle) * radius * 0.35f, centre.y - std::cos (angle) * radius * 0.35f);
        const juce::Point<float> outer (centre.x + std::sin (angle) * radius * 0.72f, centre.y - std::cos (angle) * radius * 0.72f);
        g.setColour (vivoravi::palette::cream);
        g.drawLine ({ inner, outer }, juce::jmax (1.5f, (float) size * 0.045f));
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto error = vivoravi::files::writeThroughStream (out, [&icon] (juce::OutputStream& stream) {
        return juce::PNGImageFormat().writeImageToStream (icon, stream);
    });
    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "vivoravi-make-icon: %s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
