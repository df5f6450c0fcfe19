#pragma once

// Small adapter for framework calls that newer JUCE versions provide and the packaged 7.0.5 lacks.
// Code uses these names everywhere so that a later framework upgrade only touches this header.

#include <JuceHeader.h>

namespace vivoravi::compat
{
#if JUCE_MAJOR_VERSION >= 8
using FontOptions = juce::FontOptions;
inline juce::Font makeFont (const FontOptions& options) { return juce::Font (options); }
#else
/** Minimal stand-in for juce::FontOptions: a height, a plain style and an optional style name. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float heightIn) : height (heightIn) {}
    FontOptions (float heightIn, int styleFlagsIn) : height (heightIn), styleFlags (styleFlagsIn) {}

    [[nodiscard]] FontOptions withStyle (const juce::String& style) const { auto copy = *this; copy.styleName = style; return copy; }
    [[nodiscard]] FontOptions withHeight (float h) const                  { auto copy = *this; copy.height = h; return copy; }
    [[nodiscard]] FontOptions withName (const juce::String& n) const      { auto copy = *this; copy.name = n; return copy; }

    float getHeight() const noexcept                 { return height; }
    int getStyleFlags() const noexcept               { return styleFlags; }
    const juce::String& getStyle() const noexcept    { return styleName; }
    const juce::String& getName() const noexcept     { return name; }

private:
    float height = 14.0f;
    int styleFlags = juce::Font::plain;
    juce::String styleName;
    juce::String name;
};

inline juce::Font makeFont (const FontOptions& options)
{
    const auto typefaceName = options.getName().isNotEmpty() ? options.getName()
                                                             : juce::Font::getDefaultSansSerifFontName();
    juce::Font font (typefaceName, options.getHeight(), options.getStyleFlags());
    if (options.getStyle().isNotEmpty())
        font.setTypefaceStyle (options.getStyle());
    return font;
}
#endif
} // namespace vivoravi::compat
