/*
 * Measures the processor's steady-state behaviour and turns it into a PNG chart or CSV numbers.
 * measurePlot creates a processor, applies the settings and feeds it sines at 48 kHz. At each
 * level in plotLevelsDbfs, 121 log-spaced frequencies give a gain curve, and one tone gives the
 * output level of its harmonics, all stored in PlotData. plotCsv writes that data as rows, and
 * drawPlot lays out a title and two panels drawn by drawResponsePanel and drawHarmonicPanel.
 * describeSettings gives the title's one-line summary of what the settings change from a preset or
 * the defaults.
 */
#include "Plot.h"
#include "FactoryPresets.h"
#include "JuceCompat.h"
#include "AtomicFileStream.h"

namespace vivoravi::render
{
namespace
{
constexpr double plotRate = 48000.0;
constexpr int responsePoints = 121; // 1/12 octave from 20 Hz to 20 kHz
// 0.3 s is 14400 samples at 48 kHz. This much signal runs before each measured stretch, so that
// filters and detectors have reached a steady state.
constexpr double settleSeconds = 0.3;

/** Levels below -200 dB (float rounding residue) read as -200. */
double toDb (double ratio) { return ratio > 1.0e-10 ? 20.0 * std::log10 (ratio) : -200.0; }

/** |sum w[i] x[i] e^(-j omega i)| with a periodic Hann window w over n samples. */
double hannAmplitude (const float* x, int n, double omega)
{
    // The window is periodic (it divides by n, not n - 1) and needs no scaling, because output and
    // input are windowed alike and only their ratio is used.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        re += w * x[i] * std::cos (omega * i);
        im -= w * x[i] * std::sin (omega * i);
    }
    return std::hypot (re, im);
}

/** Peak amplitude of the component at omega over n samples holding a whole number of its periods. */
double exactAmplitude (const float* x, int n, double omega)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += x[i] * std::cos (omega * i);
        im -= x[i] * std::sin (omega * i);
    }
    // Over whole periods, a real sine of peak A sums to A·n/2 at its own frequency, so scaling by
    // 2/n returns A. Example: a -10 dBFS tone (peak 0.316) reads 0.316, which toDb turns back into
    // -10.
    return 2.0 * std::hypot (re, im) / n;
}

/** A sine on both channels, settled through the freshly reset processor; returns the processed buffer. */
juce::AudioBuffer<float> runSine (KarvoSonicAudioProcessor& p, int blockSize, double f, double amplitude, int total,
                                  juce::AudioBuffer<float>& input)
{
    // input keeps its allocation between calls. Every sample is written below, so no earlier
    // content survives, and both channels carry the same sine.
    input.setSize (2, total, false, false, true);
    for (int i = 0; i < total; ++i)
    {
        const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / plotRate));
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    p.prepareToPlay (plotRate, blockSize); // every filter and detector starts from rest
    // out starts as a copy of the input and is processed in place, so input stays unprocessed for
    // the caller to measure against.
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += blockSize)
    {
        // The last block may be shorter than blockSize. Each view over out hands the processor a
        // block of the size a host would use.
        const int n = std::min (blockSize, total - pos);
        float* chans[2] = { out.getWritePointer (0) + pos, out.getWritePointer (1) + pos };
        juce::AudioBuffer<float> view (chans, 2, n);
        p.processBlock (view, midi);
    }
    return out;
}

juce::String formatFrequency (double f)
{
    // 1000 gives "1k", 2500 gives "2.5k", 10000 and above never show a decimal ("20k"), and values
    // below 1000 are rounded to a whole number.
    return f >= 1000.0 ? juce::String (f / 1000.0, f >= 10000.0 || std::fmod (f, 1000.0) == 0.0 ? 0 : 1) + "k"
                       : juce::String ((int) std::lround (f));
}

juce::String formatValue (float v)
{
    // Only a number with a '.' is trimmed, so "100" keeps its zeros. "0.50" becomes "0.5", "3.00"
    // becomes "3", and "-0.00" becomes "-0", which is shown as "0".
    auto s = juce::String (v, 2);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? "0" : s;
}
} // namespace

juce::String describeSettings (const RenderSettings& settings)
{
    // The settings are applied to a separate processor, so each parameter is read back as the
    // processor holds it.
    auto processor = createProcessor();
    applySettings (*processor, settings);

    std::map<juce::String, float> base;
    // A parameter the preset writes is compared with the preset's value, and every other one with
    // the parameter's default, both in the parameter's own units.
    if (settings.preset != 0)
        for (const auto& w : vivoravi::presets::writesFor (settings.preset))
            base[w.id] = w.value;

    juce::StringArray changed;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto id = ranged->getParameterID();
            const float now = ranged->convertFrom0to1 (ranged->getValue());
            const float reference = base.count (id) != 0 ? base[id] : ranged->convertFrom0to1 (ranged->getDefaultValue());
            // The tolerance grows with large values: a reference of 1000 allows 0.1, while a
            // reference of 0.5 allows 0.0001.
            if (std::abs (now - reference) > 1.0e-4f * std::max (1.0f, std::abs (reference)))
                changed.add (id + "=" + formatValue (now));
        }
    destroyProcessor (processor);

    // Example: preset 2 with two changes reads 'preset 2 "NAME", a=1 b=0.5'. With no preset but
    // some changes, only the changes are listed; with neither, it reads "default settings". names
    // counts from 0, while presets count from 1.
    juce::String text = settings.preset != 0
                            ? "preset " + juce::String (settings.preset) + " \""
                                  + vivoravi::presets::names[(size_t) settings.preset - 1] + "\""
                            : juce::String ("default settings");
    if (! changed.isEmpty())
        text = (settings.preset != 0 ? text + ", " : juce::String()) + changed.joinIntoString (" ");
    return text;
}

PlotData measurePlot (const RenderSettings& settings, juce::String& error)
{
    PlotData d;
    d.sampleRate = plotRate;
    // The text comes from a processor of its own, made before this one is set up, so it is present
    // even when applySettings fails below.
    d.settingsText = describeSettings (settings);

    auto processor = createProcessor();
    error = applySettings (*processor, settings);
    // On failure d holds only the rate and the settings text, with no curves or harmonics, so
    // callers must test error.
    if (error.isNotEmpty())
    {
        destroyProcessor (processor);
        return d;
    }
    // Both channels carry the sine, but only channel 0 is measured.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (plotRate, settings.blockSize);
    d.highQuality = processor->parameters.getRawParameterValue ("oversample")->load() >= 0.5f;

    // The frequencies are 20·1000^(i/120): i = 0 gives 20 Hz, i = 60 about 632 Hz, and i = 120
    // gives 20 kHz.
    for (int i = 0; i < responsePoints; ++i)
        d.frequencies.push_back (20.0 * std::pow (1000.0, (double) i / (responsePoints - 1)));

    const int settle = (int) (settleSeconds * plotRate);
    juce::AudioBuffer<float> input;
    for (const double level : plotLevelsDbfs)
    {
        ResponseCurve curve;
        curve.inputDbfs = level;
        const double amplitude = std::pow (10.0, level / 20.0);
        for (const double f : d.frequencies)
        {
            // At least 8 periods and 0.1 s, a whole number of periods, after the settling time.
            const double periods = std::max (8.0, std::ceil (0.1 * f));
            // Examples: 20 Hz needs 8 periods, or 19200 samples; 1 kHz needs 100 periods, or 4800
            // samples; 20 kHz needs 2000 periods, also 4800 samples.
            const int measure = (int) std::lround (periods * plotRate / f);
            const auto out = runSine (*processor, settings.blockSize, f, amplitude, settle + measure, input);
            const double omega = 2.0 * juce::MathConstants<double>::pi * f / plotRate;
            // The gain is the Hann amplitude of the output over that of the input, at the test
            // frequency and over the same samples after settling, so the input level itself
            // cancels.
            curve.gainDb.push_back (toDb (hannAmplitude (out.getReadPointer (0, settle), measure, omega)
                                          / hannAmplitude (input.getReadPointer (0, settle), measure, omega)));
        }
        d.curves.push_back (std::move (curve));
    }

    // The tone's spectrum over exactly 200 of its periods: every harmonic falls on a bin of its own.
    const int measure = (int) std::lround (200.0 * plotRate / d.toneHz);
    const auto out = runSine (*processor, settings.blockSize, d.toneHz, std::pow (10.0, d.toneDbfs / 20.0),
                              (int) (0.5 * plotRate) + measure, input);
    // Harmonics at or above 24 kHz, half the rate, are left out, so harmonicDbfs can be shorter
    // than plotHarmonics.
    for (int k = 1; k <= plotHarmonics && k * d.toneHz < 0.5 * plotRate; ++k)
        d.harmonicDbfs.push_back (toDb (exactAmplitude (out.getReadPointer (0, out.getNumSamples() - measure), measure,
                                                        2.0 * juce::MathConstants<double>::pi * k * d.toneHz / plotRate)));
    destroyProcessor (processor);
    return d;
}

juce::String plotCsv (const PlotData& d)
{
    auto number = [] (double v) { return juce::String (std::abs (v) < 5.0e-5 ? 0.0 : v, 4); }; // no "-0.0000"

    juce::String csv = "curve,input_dbfs,frequency_hz,db\n";
    // Rows come one per curve and frequency, then one per harmonic, with frequency (k + 1) ×
    // toneHz and the tone's level in the input_dbfs column.
    for (const auto& c : d.curves)
        for (size_t i = 0; i < d.frequencies.size(); ++i)
            csv << "response," << juce::String (c.inputDbfs, 1) << "," << juce::String (d.frequencies[i], 3) << ","
                << number (c.gainDb[i]) << "\n";
    for (size_t k = 0; k < d.harmonicDbfs.size(); ++k)
        csv << "harmonic," << juce::String (d.toneDbfs, 1) << "," << juce::String (d.toneHz * (double) (k + 1), 3) << ","
            << number (d.harmonicDbfs[k]) << "\n";
    return csv;
}

namespace
{
const juce::Colour background (0xfffbfaf7), panel (0xffffffff), gridMajor (0xffd9d5cc), gridMinor (0xffeeebe4),
    ink (0xff2b2b2b), muted (0xff6b6b6b), quietCurve (0xff1f6fb4), loudCurve (0xffd9620f), stem (0xff6a4c93);

juce::Font font (float height, bool bold = false)
{
    return compat::makeFont (compat::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, float height, juce::Colour c,
           juce::Justification j, bool bold = false)
{
    g.setColour (c);
    g.setFont (font (height, bold));
    g.drawText (s, r, j, false);
}

void verticalLabel (juce::Graphics& g, const juce::String& s, float x, float centreY)
{
    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, x, centreY));
    text (g, s, { x - 150.0f, centreY - 9.0f, 300.0f, 18.0f }, 15.0f, ink, juce::Justification::centred);
}

/** Grid step for a dB span: at most about 12 lines. */
double gridStep (double span)
{
    // Examples: a span of 12 dB gives 1 dB lines, 16 gives 2, 30 gives 3, and 200 gives 20. Above
    // 720 the step is 120.
    for (double step : { 1.0, 2.0, 3.0, 6.0, 10.0, 20.0, 30.0, 60.0 })
        if (span / step <= 12.0)
            return step;
    return 120.0;
}

void drawResponsePanel (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> area)
{
    // The range never shrinks below ±6 dB and keeps 1 dB above and below every point, ignoring
    // values at or below -150 dB near the -200 floor. Example: curves from -3 to +9 widen the
    // range to -6 to 10, a span of 16 with a 2 dB step, and rounding outward keeps -6 to 10.
    double lo = -6.0, hi = 6.0;
    for (const auto& c : d.curves)
        for (double v : c.gainDb)
            if (v > -150.0)
            {
                lo = std::min (lo, v - 1.0);
                hi = std::max (hi, v + 1.0);
            }
    const double step = gridStep (hi - lo);
    lo = std::floor (lo / step) * step;
    hi = std::ceil (hi / step) * step;

    const double fLo = 20.0, fHi = 20000.0;
    // The x axis is logarithmic: 20 Hz at the left edge, 20 kHz at the right, and about 632 Hz in
    // the middle.
    auto xOf = [&] (double f) { return area.getX() + (float) (std::log (f / fLo) / std::log (fHi / fLo)) * area.getWidth(); };
    auto yOf = [&] (double db) { return area.getBottom() - (float) ((db - lo) / (hi - lo)) * area.getHeight(); };

    g.setColour (panel);
    g.fillRect (area);
    for (double decade : { 10.0, 100.0, 1000.0, 10000.0 })
        for (int m = 1; m <= 9; ++m)
        {
            const double f = decade * m;
            if (f < fLo || f > fHi)
                continue;
            // Multiples 1, 2 and 5 of each decade are major lines with a label, and the others are
            // minor and unlabelled. Multiples outside 20 Hz to 20 kHz, such as 10 Hz or 30 kHz,
            // are skipped.
            const bool major = m == 1 || m == 2 || m == 5;
            g.setColour (major ? gridMajor : gridMinor);
            g.drawVerticalLine ((int) std::round (xOf (f)), area.getY(), area.getBottom());
            if (major)
                text (g, formatFrequency (f), { xOf (f) - 30.0f, area.getBottom() + 6.0f, 60.0f, 18.0f }, 14.0f, muted,
                      juce::Justification::centred);
        }
    g.setColour (gridMajor);
    g.drawVerticalLine ((int) std::round (xOf (fHi)), area.getY(), area.getBottom());
    text (g, "20k", { xOf (fHi) - 30.0f, area.getBottom() + 6.0f, 60.0f, 18.0f }, 14.0f, muted, juce::Justification::centred);

    for (double db = lo; db <= hi + 1e-9; db += step)
    {
        // The 0 dB line is drawn darker than the other dB lines.
        g.setColour (std::abs (db) < 1e-9 ? muted.withAlpha (0.6f) : gridMajor);
        g.drawHorizontalLine ((int) std::round (yOf (db)), area.getX(), area.getRight());
        text (g, (db > 0 ? "+" : "") + juce::String ((int) std::lround (db)), { area.getX() - 60.0f, yOf (db) - 9.0f, 52.0f, 18.0f },
              14.0f, muted, juce::Justification::centredRight);
    }

    {
        juce::Graphics::ScopedSaveState save (g);
        // Curves are clipped to the panel, so points beyond the dB range cannot draw over the
        // labels.
        g.reduceClipRegion (area.toNearestInt());
        for (size_t c = 0; c < d.curves.size(); ++c)
        {
            juce::Path path;
            for (size_t i = 0; i < d.frequencies.size(); ++i)
            {
                // A point below lo - step is drawn at lo - step, just off the panel, so a -200 dB
                // floor value does not throw the line far outside the clip.
                const juce::Point<float> pt (xOf (d.frequencies[i]), yOf (std::max (lo - step, d.curves[c].gainDb[i])));
                if (i == 0)
                    path.startNewSubPath (pt);
                else
                    path.lineTo (pt);
            }
            // The first curve is drawn wider, so that it still shows along a second curve lying on top of it.
            g.setColour (c == 0 ? quietCurve : loudCurve);
            g.strokePath (path, juce::PathStrokeType (c == 0 ? 5.0f : 2.2f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
    }
    g.setColour (muted);
    g.drawRect (area, 1.0f);

    // Legend in the corner of the panel that the curves cross least.
    const float legendW = 210.0f, legendH = 22.0f * (float) d.curves.size() + 10.0f, inset = 14.0f;
    juce::Rectangle<float> legend;
    int fewest = std::numeric_limits<int>::max();
    // The corners are tried in the order top-left, top-right, bottom-left, bottom-right, and a tie
    // keeps the earlier corner. A point counts when it falls within 6 pixels of the candidate.
    for (const auto& corner : { juce::Point<float> (area.getX() + inset, area.getY() + inset),
                                juce::Point<float> (area.getRight() - inset - legendW, area.getY() + inset),
                                juce::Point<float> (area.getX() + inset, area.getBottom() - inset - legendH),
                                juce::Point<float> (area.getRight() - inset - legendW, area.getBottom() - inset - legendH) })
    {
        const juce::Rectangle<float> candidate (corner.x, corner.y, legendW, legendH);
        const auto margin = candidate.expanded (6.0f);
        int crossings = 0;
        for (const auto& c : d.curves)
            for (size_t i = 0; i < d.frequencies.size(); ++i)
                crossings += margin.contains (xOf (d.frequencies[i]), yOf (c.gainDb[i]));
        if (crossings < fewest)
        {
            fewest = crossings;
            legend = candidate;
        }
    }
    g.setColour (panel.withAlpha (0.9f));
    g.fillRect (legend);
    g.setColour (gridMajor);
    g.drawRect (legend, 1.0f);
    for (size_t c = 0; c < d.curves.size(); ++c)
    {
        const float y = legend.getY() + 16.0f + 22.0f * (float) c;
        g.setColour (c == 0 ? quietCurve : loudCurve);
        // Each swatch is as tall as its curve's stroke is wide: 5 pixels for the first curve, 2.2
        // for the others.
        g.fillRect (legend.getX() + 10.0f, y - (c == 0 ? 2.5f : 1.1f), 30.0f, c == 0 ? 5.0f : 2.2f);
        text (g, "input " + juce::String ((int) d.curves[c].inputDbfs) + " dBFS", { legend.getX() + 48.0f, y - 10.0f, 160.0f, 20.0f },
              15.0f, ink, juce::Justification::centredLeft);
    }

    text (g, "Frequency (Hz)", { area.getCentreX() - 150.0f, area.getBottom() + 26.0f, 300.0f, 20.0f }, 15.0f, ink,
          juce::Justification::centred);
    verticalLabel (g, "Gain (dB)", area.getX() - 70.0f, area.getCentreY());
}

void drawHarmonicPanel (juce::Graphics& g, const PlotData& d, juce::Rectangle<float> area)
{
    constexpr double floorDb = -140.0, topDb = 0.0;
    // fMax lies one harmonic step past the last harmonic, so the last stem does not sit on the
    // right edge.
    const double fMax = d.toneHz * (plotHarmonics + 1);
    auto xOf = [&] (double f) { return area.getX() + (float) (f / fMax) * area.getWidth(); };
    // yOf clamps to -140 to 0 dB, so a lower harmonic sits on the bottom edge and a positive one
    // on the top edge.
    auto yOf = [&] (double db) { return area.getBottom() - (float) ((std::clamp (db, floorDb, topDb) - floorDb) / (topDb - floorDb)) * area.getHeight(); };

    g.setColour (panel);
    g.fillRect (area);
    for (double db = floorDb; db <= topDb; db += 20.0)
    {
        g.setColour (gridMajor);
        g.drawHorizontalLine ((int) std::round (yOf (db)), area.getX(), area.getRight());
        text (g, juce::String ((int) db), { area.getX() - 60.0f, yOf (db) - 9.0f, 52.0f, 18.0f }, 14.0f, muted,
              juce::Justification::centredRight);
    }
    // Every harmonic up to plotHarmonics gets a label, including those measurePlot left out at or
    // above half the rate.
    for (int k = 1; k <= plotHarmonics; ++k)
        text (g, formatFrequency (k * d.toneHz), { xOf (k * d.toneHz) - 25.0f, area.getBottom() + 6.0f, 50.0f, 18.0f }, 14.0f,
              muted, juce::Justification::centred);

    for (size_t k = 0; k < d.harmonicDbfs.size(); ++k)
    {
        const float x = xOf (d.toneHz * (double) (k + 1));
        const double v = d.harmonicDbfs[k];
        // A harmonic at or below -140 dBFS is drawn in grey with no value printed.
        const bool visible = v > floorDb;
        g.setColour (visible ? stem : gridMajor);
        g.fillRect (x - 2.0f, yOf (v), 4.0f, area.getBottom() - yOf (v));
        g.fillEllipse (x - 5.0f, yOf (v) - 5.0f, 10.0f, 10.0f);
        if (visible) // the value above the dot, or beside it when the dot is at the top edge
            text (g, juce::String (v, 1),
                  yOf (v) - 24.0f < area.getY() ? juce::Rectangle<float> (x + 8.0f, yOf (v) - 8.0f, 60.0f, 16.0f)
                                                : juce::Rectangle<float> (x - 30.0f, yOf (v) - 24.0f, 60.0f, 16.0f),
                  12.5f, ink, yOf (v) - 24.0f < area.getY() ? juce::Justification::centredLeft : juce::Justification::centred);
    }
    g.setColour (muted);
    g.drawRect (area, 1.0f);

    text (g, "Frequency (Hz)", { area.getCentreX() - 150.0f, area.getBottom() + 26.0f, 300.0f, 20.0f }, 15.0f, ink,
          juce::Justification::centred);
    verticalLabel (g, "Output level (dBFS)", area.getX() - 70.0f, area.getCentreY());
}
} // namespace

juce::Image drawPlot (const PlotData& d, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // The 100-pixel left margin leaves room for the dB labels, 60 pixels left of a panel, and the
    // vertical title, 70 pixels left of it.
    const float w = (float) width, left = 100.0f, right = w - 40.0f;
    text (g, "TALVEX VIVORAVI: " + d.settingsText, { 30.0f, 12.0f, w - 60.0f, 30.0f }, 22.0f, ink,
          juce::Justification::centredLeft, true);
    // 48000 / 1000 with no decimals prints "48".
    text (g, juce::String (d.sampleRate / 1000.0, 0) + " kHz, High Quality 4x " + (d.highQuality ? "on" : "off")
                 + ", the processor measured with steady sines on both channels",
          { 30.0f, 42.0f, w - 60.0f, 20.0f }, 14.0f, muted, juce::Justification::centredLeft);

    // Example: for a height of 1000, the response panel spans y 100 to 560 and the harmonic panel
    // 650 to 940.
    const float responseTop = 100.0f, responseBottom = (float) height * 0.56f;
    text (g, "Frequency response: output over input at the test frequency", { left, responseTop - 26.0f, right - left, 22.0f },
          16.0f, ink, juce::Justification::centredLeft, true);
    drawResponsePanel (g, d, { left, responseTop, right - left, responseBottom - responseTop });

    const float harmonicTop = responseBottom + 90.0f, harmonicBottom = (float) height - 60.0f;
    text (g, "Harmonic spectrum: " + juce::String (d.toneHz / 1000.0, 0) + " kHz tone at " + juce::String ((int) d.toneDbfs)
                 + " dBFS in, output level of harmonics 1 to " + juce::String ((int) d.harmonicDbfs.size())
                 + " (grey: below -140 dBFS)",
          { left, harmonicTop - 26.0f, right - left, 22.0f }, 16.0f, ink, juce::Justification::centredLeft, true);
    drawHarmonicPanel (g, d, { left, harmonicTop, right - left, harmonicBottom - harmonicTop });
    return image;
}

juce::String writePlotPng (const juce::File& file, const juce::Image& image)
{
    // The PNG is encoded straight into the stream that writeThroughStream opens. The callback's
    // bool reports whether the encoding succeeded.
    return files::writeThroughStream (file, [&image] (juce::OutputStream& s) {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, s);
    });
}

juce::String writeTextFile (const juce::File& file, const juce::String& text)
{
    // The path and text are handed to the files helpers as UTF-8 std::strings.
    return files::writeFile (file.getFullPathName().toStdString(), text.toStdString());
}

juce::String checkWritable (const juce::File& file)
{
    return files::checkWritable (file.getFullPathName().toStdString());
}
} // namespace vivoravi::render
