// vivoravi-render --plot / --plot-data: the measured response and harmonic spectrum of a setting.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"
#include "ResponseHelpers.h"
#include "render/Plot.h"

namespace
{
using vivoravi::test::ToolRun;

using vivoravi::test::render;

// One sampled point of a curve as read from the CSV: frequency in Hz and level in dB.
struct CurvePoint
{
    double frequency, db;
};

// Curves parsed from a --plot-data file: response points are grouped under their input_dbfs value,
// so each input level has its own sweep, while harmonics stay one list in file order, where entry
// 0 is the fundamental and entry n-1 is harmonic n.
struct Curves
{
    std::map<double, std::vector<CurvePoint>> response; // by input level
    std::vector<CurvePoint> harmonics;
};

// Parses the --plot-data CSV: the header must match exactly, every later row must have four cells,
// and the first cell routes the row to a response curve or to the harmonic list. An unknown curve
// name records a failure, but parsing goes on, because EXPECT and ADD_FAILURE do not abort the
// test.
Curves readCsv (const juce::File& file)
{
    Curves c;
    // Trimming first drops a trailing newline, so the last line is not read as an empty row that
    // would fail the four-cell check.
    auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());
    EXPECT_EQ (lines[0], "curve,input_dbfs,frequency_hz,db");
    for (int i = 1; i < lines.size(); ++i)
    {
        // The empty quote-character string means cells are split on every comma, with no quoting
        // recognised.
        const auto cells = juce::StringArray::fromTokens (lines[i], ",", "");
        EXPECT_EQ (cells.size(), 4) << lines[i];
        const CurvePoint p { cells[2].getDoubleValue(), cells[3].getDoubleValue() };
        // Levels are exact double keys, so later lookups of -30.0 and -10.0 work only when the CSV
        // text parses back to exactly those values.
        if (cells[0] == "response")
            c.response[cells[1].getDoubleValue()].push_back (p);
        else if (cells[0] == "harmonic")
            c.harmonics.push_back (p);
        else
            ADD_FAILURE() << lines[i];
    }
    return c;
}

/** Fourier coefficient n (sine part) of tanh(k a sin t) / tanh(k): the coil saturation's output for a sine of peak a. */
double saturatedHarmonic (double a, int n)
{
    // The result is 1.175, the same drive the LC EQ test uses for its small-signal lift, so both
    // predictions come from one curve.
    const double k = 1.0 + 5.0 * 0.035;
    constexpr int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        // Midpoint rule over one period: each of the 20000 slices is sampled at its centre.
        const double t = 2.0 * M_PI * (i + 0.5) / steps;
        sum += std::tanh (k * a * std::sin (t)) / std::tanh (k) * std::sin (n * t);
    }
    // Gives b_n = (1/π)∫f(t)sin(nt)dt over 2π with dt = 2π/steps. Worked case: with a plain a·sin
    // t in place of the tanh and n = 1, the sum is about a·steps/2, so the result is a.
    return 2.0 * sum / steps;
}

// Sets clarity, air, width and basscomp to 0. The first test expects this to measure flat, with
// every harmonic below -120 dB, and the second test changes only air on top of it.
const juce::StringArray neutral { "--set", "clarity=0", "--set", "air=0", "--set", "width=0", "--set", "basscomp=0" };

// Supplies the scratch folder dir from RendererFolder and adds nothing of its own.
class RendererPlot : public vivoravi::test::RendererFolder
{
};
} // namespace

TEST_F (RendererPlot, NeutralSettingsAreFlatWithoutHarmonicsAndThePictureShowsBothCurves)
{
    const auto png = dir.getChildFile ("plot.png"), csv = dir.getChildFile ("plot.csv");
    auto args = neutral;
    // One run writes both the picture and the data, so the two come from the same measurement.
    args.addArray ({ "--plot", png.getFullPathName(), "--plot-data", csv.getFullPathName() });
    const auto r = render (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto curves = readCsv (csv);
    // There must be exactly two input levels, -30 and -10 dBFS, each sampled at 121 points from 20
    // Hz to 20 kHz, and within 0.01 dB of 0 dB everywhere.
    ASSERT_EQ (curves.response.size(), 2u);
    for (const auto& [level, points] : curves.response)
    {
        EXPECT_TRUE (level == -30.0 || level == -10.0) << level;
        ASSERT_EQ (points.size(), 121u);
        EXPECT_NEAR (points.front().frequency, 20.0, 1e-3);
        EXPECT_NEAR (points.back().frequency, 20000.0, 1e-3);
        for (const auto& p : points)
            EXPECT_NEAR (p.db, 0.0, 0.01) << level << " dBFS at " << p.frequency << " Hz";
    }
    // The 1 kHz tone is measured at -10 dBFS, so the fundamental reads -10 dB and harmonics 2 to
    // 20 must sit below -120 dB.
    ASSERT_EQ (curves.harmonics.size(), 20u);
    EXPECT_NEAR (curves.harmonics[0].frequency, 1000.0, 1e-9);
    EXPECT_NEAR (curves.harmonics[0].db, -10.0, 0.01);
    for (size_t k = 1; k < curves.harmonics.size(); ++k)
        EXPECT_LT (curves.harmonics[k].db, -120.0) << "harmonic " << k + 1;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 860);
    // Samples every other row and column, which is a quarter of the 1200×860 pixels, and counts
    // the pixels in a blue range and in an orange range. More than 100 of each is taken to mean
    // that both curve colours were drawn.
    int blue = 0, orange = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            blue += c.getBlue() > 150 && c.getRed() < 80;
            orange += c.getRed() > 190 && c.getGreen() > 70 && c.getGreen() < 130 && c.getBlue() < 60;
        }
    EXPECT_GT (blue, 100);
    EXPECT_GT (orange, 100);
}

TEST_F (RendererPlot, LcEqAtFullIntensityShowsItsBoostAndTheCoilSaturation)
{
    // Intensity 100 at 9.5 kHz: the +4.5 dB peak (Q 0.72) times the saturation's small-signal lift at -30 dBFS;
    // at -10 dBFS the saturation compresses and adds odd harmonics, as tanh predicts.
    const auto csv = dir.getChildFile ("lceq.csv");
    auto args = neutral;
    args.addArray ({ "--set", "air=100", "--set", "airfreq=9500", "--plot-data", csv.getFullPathName() });
    const auto r = render (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto curves = readCsv (csv);
    ASSERT_EQ (curves.response.count (-30.0), 1u);
    ASSERT_EQ (curves.response.count (-10.0), 1u);

    // For small x, tanh(kx)/tanh(k) ≈ x·k/tanh(k). With k = 1.175, tanh(k) ≈ 0.826, so the gain is
    // about 1.42, or about +3.06 dB.
    const double k = 1.175, smallSignalLiftDb = vivoravi::test::toDb (k / std::tanh (k));
    const auto& quiet = curves.response.at (-30.0);
    for (const auto& p : quiet)
    {
        const double expected = vivoravi::test::toDb (std::abs (vivoravi::test::peakingResponse (9500.0, 0.72, 4.5, p.frequency, 48000.0)))
                                + smallSignalLiftDb;
        EXPECT_NEAR (p.db, expected, 0.03) << p.frequency << " Hz";
    }
    // Finds the point nearest 9.5 kHz in log-frequency and subtracts the 20 Hz point, so the
    // shared saturation lift cancels and only the 4.5 dB peak remains.
    const auto nearest = *std::min_element (quiet.begin(), quiet.end(), [] (const CurvePoint& a, const CurvePoint& b) {
        return std::abs (std::log (a.frequency / 9500.0)) < std::abs (std::log (b.frequency / 9500.0));
    });
    EXPECT_NEAR (nearest.db - quiet.front().db, 4.5, 0.05) << "at " << nearest.frequency << " Hz";

    // -10 dBFS at 100 Hz, where the peak filter is transparent: the fundamental of the saturated sine.
    const double a = std::pow (10.0, -10.0 / 20.0);
    const auto& loud = curves.response.at (-10.0);
    const auto it100 = std::min_element (loud.begin(), loud.end(), [] (const CurvePoint& x, const CurvePoint& y) {
        return std::abs (x.frequency - 100.0) < std::abs (y.frequency - 100.0);
    });
    const auto& at100 = *it100;
    // The peak filter's small gain at this frequency is included, so the predicted fundamental
    // uses the exact peak the saturation sees. The input peak a is 10^(-10/20) ≈ 0.316.
    const double boost100 = std::abs (vivoravi::test::peakingResponse (9500.0, 0.72, 4.5, at100.frequency, 48000.0));
    EXPECT_NEAR (at100.db, vivoravi::test::toDb (saturatedHarmonic (a * boost100, 1) / a), 0.03);
    // Uses the loud point's index on the quiet curve, which relies on both levels being sampled at
    // the same frequencies.
    EXPECT_LT (at100.db, quiet[(size_t) (it100 - loud.begin())].db - 0.1) << "the loud curve must show the compression";

    // The 1 kHz tone at -10 dBFS: odd harmonics of the saturation, no even ones.
    const double boost1k = std::abs (vivoravi::test::peakingResponse (9500.0, 0.72, 4.5, 1000.0, 48000.0));
    // At least five entries are needed, because harmonic n is read at index n-1 up to n = 5.
    ASSERT_GE (curves.harmonics.size(), 5u);
    // The fundamental is held to 0.03 dB, while the much smaller 3rd and 5th harmonics get 0.5 dB.
    for (int n : { 1, 3, 5 })
        EXPECT_NEAR (curves.harmonics[(size_t) n - 1].db,
                     vivoravi::test::toDb (std::abs (saturatedHarmonic (a * boost1k, n))), n == 1 ? 0.03 : 0.5)
            << "harmonic " << n;
    // tanh of a sine has half-wave symmetry, so its even Fourier terms vanish, and the measured
    // even harmonics must show as below -120 dB.
    for (int n : { 2, 4 })
        EXPECT_LT (curves.harmonics[(size_t) n - 1].db, -120.0) << "harmonic " << n;
}

TEST (PlotTitle, NamesThePresetAndEveryValueThatDiffersFromIt)
{
    using vivoravi::render::describeSettings;
    struct Case
    {
        int preset;
        std::vector<std::pair<juce::String, float>> sets;
        const char* expected;
    };
    // Preset 0 reads as "default settings". Sets equal to the value they would replace are left
    // out: width=12 with no preset, and clarityfreq=0.62 on preset 2. Listed values follow an
    // order of their own, not the order given, so air then clarity prints as clarity=0 air=100.
    // Values that differ come after the quoted preset name and a comma.
    const Case cases[] = {
        { 0, {}, "default settings" },
        { 0, { { "width", 12.0f } }, "default settings" },
        { 0, { { "air", 100.0f }, { "clarity", 0.0f } }, "clarity=0 air=100" },
        { 2, {}, "preset 2 \"Warm  &  Wide\"" },
        { 2, { { "width", 40.0f }, { "clarityfreq", 0.62f } }, "preset 2 \"Warm  &  Wide\", width=40" },
    };
    for (const auto& c : cases)
    {
        // A fresh settings object for each case, so no case's sets carry into the next.
        vivoravi::render::RenderSettings settings;
        settings.preset = c.preset;
        settings.sets = c.sets;
        EXPECT_EQ (describeSettings (settings), c.expected);
    }
}
