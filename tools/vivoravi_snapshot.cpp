// vivoravi-snapshot: renders the plug-in's editor headless into a PNG, at a chosen window size, with
// chosen parameter values and meter readings. No display is needed.

#include "PluginEditor.h"
#include "render/AtomicFileStream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Printed on --help, and after every error message from fail.
constexpr const char* usageText =
    "usage: vivoravi-snapshot [options] OUTPUT.png\n"
    "  --size WxH        editor size in pixels (default 1080x638)\n"
    "  --set ID=VALUE    set a parameter to a real value (repeatable)\n"
    "  --in L,R          input peak levels in dBFS (default: silence)\n"
    "  --out L,R         output peak levels in dBFS (default: silence)\n"
    "  --corr C          output correlation, -1 to +1 (default 0)\n"
    "  --gr DB           bass gain reduction in dB (default 0)\n"
    "  --slot A|B        active comparison slot (default A)\n"
    "  --help            show this text\n";

// Prints the message and the usage text to stderr, then exits with status 2. It never returns, so
// callers need no return after it.
[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "vivoravi-snapshot: error: %s\n%s", message.toRawUTF8(), usageText);
    std::exit (2);
}

// strtod must consume the whole trimmed text, and the result must be finite. So "1.5dB", an empty
// string, "nan", "inf" and an overflowing "1e999" are all rejected.
float parseNumber (const juce::String& text, const juce::String& what)
{
    const auto t = text.trim();
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    if (t.isEmpty() || end == utf8.c_str() || *end != '\0' || ! std::isfinite (v))
        fail ("bad number for " + what + ": '" + text + "'");
    return (float) v;
}

std::pair<float, float> parsePair (const juce::String& text, const juce::String& what)
{
    // With no quote characters, the text is split at every comma. "-6,-3" gives two numbers, while
    // "-6" or "-6,-3,0" fails.
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size() != 2)
        fail (what + " needs two values separated by a comma");
    return { parseNumber (parts[0], what), parseNumber (parts[1], what) };
}

// Levels at or below −100 dB map to exactly 0, so the −200 default reads as silence. For example,
// −6 dB gives 10^(−0.3) ≈ 0.501.
float dbToGain (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

struct Options
{
    int width = 1080, height = 638;
    // Kept in command-line order, duplicates included. They are applied in turn, so a later --set
    // of the same ID wins.
    std::vector<std::pair<juce::String, float>> sets;
    std::pair<float, float> inputDb { -200.0f, -200.0f }, outputDb { -200.0f, -200.0f };
    float correlation = 0.0f, gainReductionDb = 0.0f;
    // 0 selects slot A and 1 selects slot B.
    int slot = 0;
    juce::String outputPath;
};

Options parseArguments (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // next advances i past the value it returns, so the loop does not treat that value as an
        // argument. At the end of the list it fails instead.
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= argc)
                fail (arg + " needs a value");
            return juce::String (argv[++i]);
        };

        if (arg == "--help" || arg == "-h")
        {
            std::printf ("%s", usageText);
            std::exit (0);
        }
        else if (arg == "--size")
        {
            const auto v = next();
            // "1920x1080" splits into "1920" and "1080". Without an "x", h comes back empty and
            // the check below fails.
            const auto w = v.upToFirstOccurrenceOf ("x", false, true), h = v.fromFirstOccurrenceOf ("x", false, true);
            // Digits only rejects signs. The 5-digit cap keeps getIntValue within int range. A
            // zero such as "0x5" passes here and is caught by the positivity test.
            if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty()
                || w.length() > 5 || h.length() > 5)
                fail ("bad size '" + v + "', expected WxH");
            o.width = w.getIntValue();
            o.height = h.getIntValue();
            if (o.width < 1 || o.height < 1)
                fail ("size must be positive");
        }
        else if (arg == "--set")
        {
            const auto v = next();
            if (! v.contains ("="))
                fail ("--set needs ID=VALUE");
            // Splits at the first '=', so "gain=-3" stores the ID "gain" with the value −3.
            o.sets.emplace_back (v.upToFirstOccurrenceOf ("=", false, false).trim(),
                                 parseNumber (v.fromFirstOccurrenceOf ("=", false, false), "--set"));
        }
        else if (arg == "--in")
            o.inputDb = parsePair (next(), "--in");
        else if (arg == "--out")
            o.outputDb = parsePair (next(), "--out");
        else if (arg == "--corr")
            o.correlation = parseNumber (next(), "--corr");
        else if (arg == "--gr")
            o.gainReductionDb = parseNumber (next(), "--gr");
        else if (arg == "--slot")
        {
            // Case is folded, so "b" selects slot B.
            const auto v = next().toUpperCase();
            if (v != "A" && v != "B")
                fail ("--slot takes A or B");
            o.slot = v == "B" ? 1 : 0;
        }
        else if (arg.startsWith ("-"))
            fail ("unknown option " + arg);
        else if (o.outputPath.isEmpty())
            o.outputPath = arg;
        else
            fail ("more than one output file given");
    }
    if (o.outputPath.isEmpty())
        fail ("no output file given");
    return o;
}
} // namespace

int main (int argc, char** argv)
{
    // Parsing comes before the GUI initialiser, so --help and bad arguments exit without starting
    // JUCE.
    const auto options = parseArguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;

    int status = 0;
    {
        KarvoSonicAudioProcessor processor;
        // The slot first: switching loads the slot's values, and the --set values apply to the active slot.
        if (options.slot == 1)
            processor.setABSlot (1);
        for (const auto& [id, value] : options.sets)
        {
            auto* param = processor.parameters.getParameter (id);
            if (param == nullptr)
                fail ("no parameter '" + id + "'");
            // Values are given in the parameter's real units and mapped to its normalised 0–1
            // range before being set.
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        // base owns the editor. The dynamic_cast is needed because stopTimer and timerCallback are
        // called on the concrete editor type.
        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
        auto* editor = dynamic_cast<KarvoSonicAudioProcessorEditor*> (base.get());
        if (editor == nullptr)
            fail ("the processor made no editor");
        // The size is set first, so the snapshot below is taken at the requested size.
        editor->setSize (options.width, options.height);

        // One refresh tick takes the readings over: the displays start at zero, so they show them exactly.
        processor.inputPeakLeft = dbToGain (options.inputDb.first);
        processor.inputPeakRight = dbToGain (options.inputDb.second);
        processor.outputPeakLeft = dbToGain (options.outputDb.first);
        processor.outputPeakRight = dbToGain (options.outputDb.second);
        processor.outputCorrelation = options.correlation;
        processor.bassGainReductionDb = options.gainReductionDb;
        // Stopping the timer makes the explicit call below the only refresh that runs before the
        // snapshot.
        editor->stopTimer();
        editor->timerCallback();

        // Rendered at scale 1.0 and including child components, so the PNG is exactly width ×
        // height pixels.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath);
        const auto error = vivoravi::files::writeThroughStream (out, [&image] (juce::OutputStream& stream) {
            return juce::PNGImageFormat().writeImageToStream (image, stream);
        });
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "vivoravi-snapshot: error: %s\n", error.toRawUTF8());
            status = 1;
        }
        // Releases the editor while the processor it came from still exists. If fail exits
        // earlier, inside this block, neither destructor runs.
        base.reset();
    }
    return status;
}
