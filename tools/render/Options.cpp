#include "Options.h"
#include "FactoryPresets.h"

#include <cstdio>

namespace vivoravi::render
{
void fail (const juce::String& message)
{
    std::fflush (stdout);
    std::fprintf (stderr, "vivoravi-render: error: %s\n", message.toRawUTF8());
    std::exit (2);
}

void warn (const juce::String& message)
{
    std::fflush (stdout);
    std::fprintf (stderr, "vivoravi-render: warning: %s\n", message.toRawUTF8());
}

namespace
{
bool parseFloatStrict (const juce::String& text, float& out)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (v))
        return false;
    out = (float) v;
    return true;
}

bool parseIntStrict (const juce::String& text, int& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    out = t.getIntValue();
    return true;
}

enum class Value
{
    none,           // a switch
    required,       // "--opt VALUE" or "--opt=VALUE"
    optionalNumber  // "--opt", "--opt N" when the next word is a number, or "--opt=N"
};

struct OptionSpec
{
    const char* name;
    Value value;
    const char* valueName; // for the usage text
    const char* help;      // lines after the first are indented under it
    void (*apply) (Options&, const juce::String& value, bool given);
};

void once (bool alreadySet, const char* name)
{
    if (alreadySet)
        fail (juce::String (name) + " given twice");
}

juce::String nonEmptyPath (const juce::String& value, const char* option)
{
    if (value.trim().isEmpty())
        fail (juce::String (option) + " needs a file path");
    return value;
}

// The options, in the order of the usage text.
const OptionSpec optionTable[] = {
    { "--state", Value::required, "FILE",
      "start from the settings in FILE: a .vstpreset of this plug-in as hosts export it, or\n"
      "the plug-in's saved state as a host stores it; applied before --preset and --set",
      [] (Options& o, const juce::String& v, bool) {
          once (o.statePath.isNotEmpty(), "--state");
          o.statePath = nonEmptyPath (v, "--state");
      } },
    { "--save-state", Value::required, "FILE",
      "write the settings (after --state, --preset and --set) as a .vstpreset that hosts\n"
      "load; written once everything else has succeeded, and alone when no INPUT is given",
      [] (Options& o, const juce::String& v, bool) {
          once (o.saveStatePath.isNotEmpty(), "--save-state");
          o.saveStatePath = nonEmptyPath (v, "--save-state");
      } },
    { "--preset", Value::required, "N", "start from factory preset N (1 to 4), applied before any --set",
      [] (Options& o, const juce::String& v, bool) {
          once (o.settings.preset != 0, "--preset");
          if (! parseIntStrict (v, o.settings.preset) || ! vivoravi::presets::isFactoryPreset (o.settings.preset))
              fail ("--preset takes a factory preset number from 1 to 4, not '" + v + "'");
      } },
    { "--set", Value::required, "ID=VALUE", "set a parameter to a real value (repeatable)",
      [] (Options& o, const juce::String& v, bool given) {
          if (! given)
              fail ("--set needs ID=VALUE");
          const int eq = v.indexOfChar ('=');
          float value = 0.0f;
          if (eq <= 0 || ! parseFloatStrict (v.substring (eq + 1), value))
              fail ("malformed --set '" + v + "' (expected ID=VALUE with a number)");
          o.settings.sets.emplace_back (v.substring (0, eq).trim(), value);
      } },
    { "--block", Value::required, "N", "host block size (default 512)",
      [] (Options& o, const juce::String& v, bool) {
          if (! parseIntStrict (v, o.settings.blockSize) || o.settings.blockSize < 1)
              fail ("--block needs a positive whole number");
      } },
    { "--keep-latency", Value::none, nullptr, "write the raw host output instead of removing the reported latency",
      [] (Options& o, const juce::String&, bool) { o.settings.keepLatency = true; } },
    { "--match-loudness", Value::none, nullptr,
      "scale each output so that its integrated loudness equals its input's; prints the gain\n"
      "and warns when the true peak then exceeds -1 dBTP (nothing is limited or clipped)",
      [] (Options& o, const juce::String&, bool) { o.settings.matchLoudness = true; } },
    { "--out-dir", Value::required, "DIR",
      "batch mode: render every INPUT into DIR (an existing folder) under its own base name\n"
      "with the extension .wav",
      [] (Options& o, const juce::String& v, bool) {
          once (o.outDir.isNotEmpty(), "--out-dir");
          if (v.trim().isEmpty())
              fail ("--out-dir needs a folder");
          o.outDir = v;
      } },
    { "--jobs", Value::required, "N", "batch mode: render N files at once (default: one per core)",
      [] (Options& o, const juce::String& v, bool) {
          if (! parseIntStrict (v, o.jobs) || o.jobs < 1 || o.jobs > 256)
              fail ("--jobs takes a whole number from 1 to 256, not '" + v + "'");
      } },
    { "--plot", Value::required, "FILE.png",
      "draw the frequency response of the settings at -30 and -10 dBFS and the harmonic\n"
      "spectrum of a 1 kHz tone at -10 dBFS into a PNG",
      [] (Options& o, const juce::String& v, bool) {
          once (o.plotPath.isNotEmpty(), "--plot");
          o.plotPath = nonEmptyPath (v, "--plot");
      } },
    { "--plot-data", Value::required, "FILE.csv", "write the curves of --plot as numbers (CSV)",
      [] (Options& o, const juce::String& v, bool) {
          once (o.plotDataPath.isNotEmpty(), "--plot-data");
          o.plotDataPath = nonEmptyPath (v, "--plot-data");
      } },
    { "--analyze", Value::optionalNumber, "SECONDS",
      "run the live-input analysis over the first SECONDS (1 to 8, default 2) of INPUT\n"
      "and print the 13 gentle settings as ID=VALUE lines; no OUTPUT is given or\n"
      "written. Also accepted as --analyze=SECONDS. When the input holds no usable\n"
      "signal it prints \"No usable audio signal found.\" and exits with status 1;\n"
      "an input shorter than SECONDS is an error",
      [] (Options& o, const juce::String& v, bool given) {
          once (o.analyze, "--analyze");
          o.analyze = true;
          if (given)
              if (! parseIntStrict (v, o.analyzeSeconds) || o.analyzeSeconds < 1 || o.analyzeSeconds > 8)
                  fail ("--analyze takes a whole number of seconds from 1 to 8, not '" + v + "'");
      } },
};

juce::String usageText()
{
    juce::String text = "usage: vivoravi-render [options] INPUT OUTPUT\n"
                        "       vivoravi-render [options] --out-dir DIR [--jobs N] INPUT...\n"
                        "       vivoravi-render [options] --plot FILE.png [--plot-data FILE.csv]\n"
                        "       vivoravi-render [options] --save-state FILE\n"
                        "       vivoravi-render --analyze [SECONDS] [--block N] INPUT\n";
    for (const auto& spec : optionTable)
    {
        auto head = juce::String ("  ") + spec.name;
        if (spec.valueName != nullptr)
            head << (spec.value == Value::optionalNumber ? " [" : " ") << spec.valueName
                 << (spec.value == Value::optionalNumber ? "]" : "");
        auto lines = juce::StringArray::fromLines (spec.help);
        text << head.paddedRight (' ', 22) << (head.length() >= 22 ? "\n" + juce::String::repeatedString (" ", 22) : "")
             << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String::repeatedString (" ", 22) << lines[i] << "\n";
    }
    text << "  --help              show this text\n"
            "--plot, --plot-data and --save-state may be given alone, or with a single or batch render.\n"
            "Errors are reported on one line on stderr with exit status 2; the output file is then left untouched.\n"
            "A batch exits with status 1 when any input failed; the others are still rendered.\n";
    return text;
}
} // namespace

Options parseArguments (const juce::StringArray& args)
{
    Options o;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
        {
            std::printf ("%s", usageText().toRawUTF8());
            std::exit (0);
        }
        if (! a.startsWith ("--"))
        {
            o.positional.add (a);
            continue;
        }

        const auto name = a.upToFirstOccurrenceOf ("=", false, false);
        const bool inlineValue = a.containsChar ('=');
        const auto* spec = std::find_if (std::begin (optionTable), std::end (optionTable),
                                         [&name] (const OptionSpec& s) { return name == s.name; });
        if (spec == std::end (optionTable))
            fail ("unknown option '" + a + "'");

        juce::String value;
        bool given = false;
        if (inlineValue)
        {
            if (spec->value == Value::none)
                fail (name + " takes no value");
            value = a.fromFirstOccurrenceOf ("=", false, false);
            given = true;
        }
        else if (spec->value == Value::required)
        {
            if (i + 1 < args.size())
            {
                value = args[++i];
                given = true;
            }
        }
        else if (spec->value == Value::optionalNumber)
        {
            float probe = 0.0f;
            if (i + 1 < args.size() && parseFloatStrict (args[i + 1], probe))
            {
                value = args[++i];
                given = true;
            }
        }
        spec->apply (o, value, given);
    }

    const bool plotting = o.plotPath.isNotEmpty() || o.plotDataPath.isNotEmpty();
    if (o.analyze)
    {
        if (o.settings.keepLatency)
            fail ("--keep-latency has no meaning with --analyze");
        if (o.outDir.isNotEmpty() || plotting || o.settings.matchLoudness || o.saveStatePath.isNotEmpty())
            fail ("--analyze cannot be combined with --out-dir, --plot, --plot-data, --match-loudness or --save-state");
        if (o.positional.size() != 1)
            fail ("--analyze expects only an INPUT path and writes no output file (see --help)");
        o.mode = Mode::analyze;
        return o;
    }

    if (o.outDir.isNotEmpty())
    {
        if (o.positional.isEmpty())
            fail ("--out-dir expects one or more INPUT files (see --help)");
        o.mode = Mode::batch;
        return o;
    }
    if (o.jobs != 0)
        fail ("--jobs needs --out-dir (batch mode)");

    if ((plotting || o.saveStatePath.isNotEmpty()) && o.positional.isEmpty())
    {
        o.mode = Mode::plotOnly;
        return o;
    }

    if (o.positional.size() != 2)
        fail ("expected INPUT and OUTPUT paths (see --help)");
    o.mode = Mode::single;
    return o;
}
} // namespace vivoravi::render
