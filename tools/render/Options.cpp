/*
 * Reads the command line of vivoravi-render into an Options record, and prints its errors and
 * warnings. readArguments first checks each argument as UTF-8. parse then walks the arguments
 * once, matching each "--name" or "--name=value" against optionTable and calling that row's apply
 * function, which fills Options and throws ArgumentError on a bad value. After the walk, parse
 * checks how the options and positional paths fit together and picks the Mode. tryParseArguments
 * turns a thrown error into a one-line message, and parseArguments turns that message into exit
 * status 2, or the usage text into exit status 0.
 */
#include "Options.h"
#include "FactoryPresets.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <tuple>

namespace vivoravi::render
{
void fail (const juce::String& message)
{
    // Flushing stdout first keeps anything already printed there ahead of the error when both
    // streams go to one terminal or file.
    std::fflush (stdout);
    std::fprintf (stderr, "vivoravi-render: error: %s\n", message.toRawUTF8());
    // Exit status 2 is the error status the usage text promises. Status 1 is kept for a batch with
    // a failed input and for an analysis that finds no usable signal.
    std::exit (2);
}

void warn (const juce::String& message)
{
    // The same flush as fail, but the process carries on.
    std::fflush (stdout);
    std::fprintf (stderr, "vivoravi-render: warning: %s\n", message.toRawUTF8());
}

bool isDeviceOrFifo (const juce::String& path)
{
    struct stat st {};
    // stat follows a symbolic link, so a link to a pipe counts as a FIFO. A path that does not
    // exist, or cannot be examined, gives false.
    return ::stat (path.toRawUTF8(), &st) == 0 && (S_ISCHR (st.st_mode) || S_ISFIFO (st.st_mode));
}

bool isStandardOutput (const juce::String& path)
{
#ifdef _WIN32
    juce::ignoreUnused (path);
    return false; // no /dev/stdout, and no inode numbers to compare
#else
    // Two names refer to one file when both device and inode match, so /dev/stdout and the very
    // file that stdout was redirected to are both recognised. A path that does not exist gives
    // false.
    struct stat named {}, out {};
    return ::stat (path.toRawUTF8(), &named) == 0 && ::fstat (STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev
           && named.st_ino == out.st_ino;
#endif
}

namespace
{
/** A bad command line, thrown by the checks below and caught in tryParseArguments. */
struct ArgumentError
{
    juce::String message;
};

// This throws instead of exiting, so that tryParseArguments can hand the message back to callers
// that must not end the process.
[[noreturn]] void refuse (const juce::String& message)
{
    throw ArgumentError { message };
}

bool parseFloatStrict (const juce::String& text, float& out)
{
    // Surrounding spaces are allowed. Anything else after the number, such as "2s", leaves end
    // short of the terminator and is refused, and nan and inf are refused by the isfinite test.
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
    // Only digits are accepted, so no sign, decimal point or inner space. At most 9 digits are
    // allowed, so the largest accepted value, 999999999, stays below the int limit of 2147483647
    // and getIntValue cannot overflow. Each option does its own range check.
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
    // apply gets the value text and whether a value was found. For a required value missing at the
    // end of the command line, it is called with "" and given false, and each row's own checks
    // refuse that.
    void (*apply) (Options&, const juce::String& value, bool given);
};

void once (bool alreadySet, const char* name)
{
    // once relies on the field's unset value: "" for paths, 0 for preset and bits, no format, and
    // false for analyze. Options that never call once, such as --block, --jobs and --dither, keep
    // the last value given.
    if (alreadySet)
        refuse (juce::String (name) + " given twice");
}

/** A file an option writes: never a name ending in '/', and with the option's extension unless it names a device
    or FIFO (/dev/stdout, a pipe), so that a slip such as "--plot out.wav" cannot replace a file of another kind. */
void checkOutputName (const juce::String& path, const juce::String& what, const char* extension)
{
    if (path.endsWithChar ('/'))
        refuse (what + " is a directory: " + path);
    // The extension test ignores case, so "plot.PNG" passes. The device test runs only for a name
    // that lacks the extension.
    if (extension != nullptr && ! path.endsWithIgnoreCase (extension) && ! isDeviceOrFifo (path))
        refuse (what + " writes a " + extension + " file: '" + path + "' does not end in " + extension);
}

juce::String nonEmptyPath (const juce::String& value, const char* option)
{
    // A value of only spaces counts as empty, but a non-blank value is returned untrimmed, spaces
    // and all.
    if (value.trim().isEmpty())
        refuse (juce::String (option) + " needs a file path");
    return value;
}

// The options, in the order of the usage text.
const OptionSpec optionTable[] = {
    { "--state", Value::required, "FILE",
      "start from the settings in FILE: a .vstpreset of this plug-in as hosts export it, or\n"
      "the plug-in's saved state as a host stores it; applied before --preset and --set.\n"
      "At most 1 MiB; a state the plug-in would not apply whole and exactly as written\n"
      "(a value that is not a number or is out of range, an unknown parameter) is an error",
      [] (Options& o, const juce::String& v, bool) {
          once (o.statePath.isNotEmpty(), "--state");
          o.statePath = nonEmptyPath (v, "--state");
      } },
    { "--save-state", Value::required, "FILE",
      "write the settings (after --state, --preset and --set) as a .vstpreset that hosts\n"
      "load; written once everything else has succeeded, and alone when no INPUT is given.\n"
      "FILE must end in .vstpreset",
      [] (Options& o, const juce::String& v, bool) {
          once (o.saveStatePath.isNotEmpty(), "--save-state");
          o.saveStatePath = nonEmptyPath (v, "--save-state");
      } },
    { "--preset", Value::required, "N", "start from factory preset N (1 to 4), applied before any --set",
      [] (Options& o, const juce::String& v, bool) {
          once (o.settings.preset != 0, "--preset");
          // "0" passes parseIntStrict and is then refused by isFactoryPreset, so the 0 that once
          // treats as unset is never stored as a choice.
          if (! parseIntStrict (v, o.settings.preset) || ! vivoravi::presets::isFactoryPreset (o.settings.preset))
              refuse ("--preset takes a factory preset number from 1 to 4, not '" + v + "'");
      } },
    { "--set", Value::required, "ID=VALUE",
      "set a parameter to a real value inside its range (repeatable); switches and choices\n"
      "take whole numbers",
      [] (Options& o, const juce::String& v, bool given) {
          // given is false only when --set ends the command line. "--set=" arrives with given true
          // and an empty value, and is refused below as malformed.
          if (! given)
              refuse ("--set needs ID=VALUE");
          // eq is -1 without an '=' and 0 for "=3". Both fail the eq <= 0 test below, which runs
          // after id and text have been cut.
          const int eq = v.indexOfChar ('=');
          const auto id = v.substring (0, eq).trim(), text = v.substring (eq + 1).trim();
          double value = 0.0;
          if (eq <= 0 || ! vivoravi::state::readNumberText (text, value))
              refuse ("malformed --set '" + v + "' (expected ID=VALUE with a number)");
          // indexOf returns params::count, one past the last index of table, for an unknown id.
          const int index = vivoravi::params::indexOf (id.toStdString());
          if (index == vivoravi::params::count)
              refuse ("unknown parameter '" + id + "'");
          const auto& p = vivoravi::params::table[(size_t) index];
          // refuse throws, so no case falls through into the next. The number is checked as a
          // double against the parameter's range and whole-number rule before it is narrowed to
          // float.
          switch (vivoravi::state::faultOf (index, value))
          {
              case vivoravi::state::ValueFault::outsideRange:
                  refuse ("value " + text + " for '" + id + "' is outside " + juce::String (p.minimum) + " to "
                        + juce::String (p.maximum));
              case vivoravi::state::ValueFault::notWhole:
                  refuse ("'" + id + "' is a " + (p.kind == vivoravi::params::Kind::toggle ? "switch" : "choice")
                        + " and takes a whole number from " + juce::String (p.minimum) + " to " + juce::String (p.maximum)
                        + ", not " + text);
              case vivoravi::state::ValueFault::none: break;
          }
          // Each --set is appended, so a later --set of the same id comes after an earlier one in
          // sets.
          o.settings.sets.emplace_back (id, (float) value);
      } },
    { "--block", Value::required, "N", "host block size (default 512)",
      [] (Options& o, const juce::String& v, bool) {
          // Zero fails the < 1 test. The 9-digit limit of parseIntStrict bounds the top.
          if (! parseIntStrict (v, o.settings.blockSize) || o.settings.blockSize < 1)
              refuse ("--block needs a positive whole number");
      } },
    { "--keep-latency", Value::none, nullptr, "write the raw host output instead of removing the reported latency",
      [] (Options& o, const juce::String&, bool) { o.settings.keepLatency = true; } },
    { "--match-loudness", Value::none, nullptr,
      "scale each output so that its integrated loudness equals its input's; prints the gain\n"
      "and warns when the true peak then exceeds -1 dBTP (nothing is limited or clipped).\n"
      "No gain is applied (and the reason is printed) beyond 48 dB either way, or when a\n"
      "signal holds NaN or infinite samples or has no integrated loudness",
      [] (Options& o, const juce::String&, bool) { o.settings.matchLoudness = true; } },
    { "--bits", Value::required, "N",
      "sample format of the output: 16 or 24-bit integer, or 32 (32-bit float for WAV and\n"
      "AIFF; FLAC holds at most 24). Default: 32-bit float for WAV and AIFF, 24 for FLAC",
      [] (Options& o, const juce::String& v, bool) {
          once (o.settings.bits != 0, "--bits");
          if (! parseIntStrict (v, o.settings.bits) || (o.settings.bits != 16 && o.settings.bits != 24 && o.settings.bits != 32))
              refuse ("--bits takes 16, 24 or 32, not '" + v + "'");
      } },
    { "--dither", Value::required, "tpdf|none",
      "reducing to 16 or 24 bits adds TPDF dither (+-1 LSB, the same noise on every run)\n"
      "unless this is none; a float output is never dithered",
      [] (Options& o, const juce::String& v, bool) {
          if (v != "tpdf" && v != "none")
              refuse ("--dither takes tpdf or none, not '" + v + "'");
          // Any other spelling, "TPDF" included, was refused above. A later --dither replaces an
          // earlier one.
          o.settings.dither = v == "tpdf";
      } },
    { "--format", Value::required, "wav|flac|aiff",
      "batch mode: the format of the outputs, and their extension (.wav, .flac, .aiff);\n"
      "default wav. A single OUTPUT's format comes from its extension: .wav, .flac, .aif\n"
      "or .aiff (another extension is an error). A device or FIFO (/dev/stdout, a pipe)\n"
      "takes --format, else its extension, else WAV",
      [] (Options& o, const juce::String& v, bool) {
          once (o.settings.formatOption.has_value(), "--format");
          // The name is read as the extension of a made-up file name "x.NAME", so formatOfName
          // decides. "aif" is refused by hand: it is a file extension but not one of the names
          // --format lists.
          const auto f = formatOfName ("x." + v);
          if (! f.has_value() || v == "aif")
              refuse ("--format takes wav, flac or aiff, not '" + v + "'");
          o.settings.formatOption = f;
      } },
    { "--out-dir", Value::required, "DIR",
      "batch mode: render every INPUT into DIR (an existing folder) under its own base name\n"
      "with the extension of --format (.wav by default)",
      [] (Options& o, const juce::String& v, bool) {
          once (o.outDir.isNotEmpty(), "--out-dir");
          if (v.trim().isEmpty())
              refuse ("--out-dir needs a folder");
          o.outDir = v;
      } },
    { "--jobs", Value::required, "N", "batch mode: render N files at once (default: one per core)",
      [] (Options& o, const juce::String& v, bool) {
          if (! parseIntStrict (v, o.jobs) || o.jobs < 1 || o.jobs > 256)
              refuse ("--jobs takes a whole number from 1 to 256, not '" + v + "'");
      } },
    { "--plot", Value::required, "FILE.png",
      "draw the frequency response of the settings at -30 and -10 dBFS and the harmonic\n"
      "spectrum of a 1 kHz tone at -10 dBFS into a PNG (FILE must end in .png)",
      [] (Options& o, const juce::String& v, bool) {
          once (o.plotPath.isNotEmpty(), "--plot");
          o.plotPath = nonEmptyPath (v, "--plot");
      } },
    { "--plot-data", Value::required, "FILE.csv", "write the curves of --plot as numbers (CSV; FILE must end in .csv)",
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
          // once is tested before analyze is set, so a second --analyze is refused whether or not
          // either one had a number.
          once (o.analyze, "--analyze");
          o.analyze = true;
          // Without a number, analyzeSeconds stays 0, which Options documents as the processor's
          // default duration.
          if (given)
              if (! parseIntStrict (v, o.analyzeSeconds) || o.analyzeSeconds < 1 || o.analyzeSeconds > 8)
                  refuse ("--analyze takes a whole number of seconds from 1 to 8, not '" + v + "'");
      } },
};

// The help column is 22 characters wide, and a head that fills it puts its help on the next line.
// Example: "  --format wav|flac|aiff" is 24 characters, so its help starts on the line below at
// column 22. "  --block N" is 11 characters, so it is padded to 22 and its help follows on the
// same line.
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
        // An optionalNumber value is shown in brackets, as "--analyze [SECONDS]".
        if (spec.valueName != nullptr)
            head << (spec.value == Value::optionalNumber ? " [" : " ") << spec.valueName
                 << (spec.value == Value::optionalNumber ? "]" : "");
        // Help lines after the first come from the '\n' characters in the table text, and each is
        // indented to the help column.
        auto lines = juce::StringArray::fromLines (spec.help);
        text << head.paddedRight (' ', 22) << (head.length() >= 22 ? "\n" + juce::String::repeatedString (" ", 22) : "")
             << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String::repeatedString (" ", 22) << lines[i] << "\n";
    }
    // --help and -- are handled in parse itself rather than through the table, so their lines are
    // written here by hand.
    text << "  --help              show this text\n"
            "  --                  end of the options: every later argument is an INPUT or OUTPUT path\n"
            "INPUT is a WAV, RF64, AIFF, AIFF-C, FLAC or Ogg Vorbis file, recognised by its first bytes: mono or\n"
            "stereo, 8000 to 384000 Hz, integer PCM (any number of valid bits up to 32) or 32/64-bit float. It is\n"
            "rendered as far as it holds audio (a header that claims more is warned about). OUTPUT's extension gives\n"
            "its format: .wav, .flac, .aif or .aiff. Files are read, processed and written block by block.\n"
            "A WAV input's metadata is carried as the output holds it: whole into WAV (bext, LIST/INFO, cue points\n"
            "and labels); into FLAC the INFO text and bext description, originator and date as Vorbis comments; into\n"
            "AIFF cue points and labels as markers and INFO title, artist, copyright and comment as NAME, AUTH, (c)\n"
            "and ANNO chunks. An AIFF input's markers and those four text chunks are carried the same way (into\n"
            "WAV as cue points, labels and INFO fields). A warning names whatever the output leaves out.\n"
            "--plot, --plot-data and --save-state may be given alone, or with a single or batch render.\n"
            "Every file is written to a temporary file beside it, flushed to disk and renamed over the old one, so\n"
            "a failed write leaves the old file as it was. A symbolic link is followed (its target is replaced).\n"
            "A character device or FIFO (/dev/null, a pipe) is written in place, streamed as it is rendered: its\n"
            "header gives no length (WAV: sizes 0xFFFFFFFF; FLAC: total samples 0; AIFF: the longest length under\n"
            "2 GB), metadata comes before the audio, and the report goes to stderr when OUTPUT is the standard\n"
            "output. A block device, socket or folder is refused, and so is a path ending in '/'. The extension\n"
            "checks do not apply to a device or FIFO.\n"
            "Errors are reported on one line on stderr with exit status 2; the output file is then left untouched\n"
            "(a device or FIFO may have taken part of the audio).\n"
            "A batch exits with status 1 when any input failed; the others are still rendered.\n";
    return text;
}

// Declared here so that tryParseArguments, which is defined above parse, can call it.
Options parse (const juce::StringArray& args, bool& help);
} // namespace

namespace
{
/** True for well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values past U+10FFFF. */
bool isValidUtf8 (const unsigned char* s, size_t size) noexcept
{
    // Walks one code point at a time. The lead byte gives the number of continuation bytes and the
    // smallest value that number may encode. A continuation byte (10xxxxxx) used as a lead, or a
    // lead of 0xf8 or above, is refused.
    for (size_t i = 0; i < size;)
    {
        const unsigned c = s[i];
        int extra = 0;
        unsigned cp = 0, minimum = 0;
        if (c < 0x80)                { ++i; continue; }
        if ((c & 0xe0) == 0xc0)      { extra = 1; cp = c & 0x1f; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0f; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07; minimum = 0x10000; }
        else return false;
        // Every extra byte must lie before size. Example: a lead 0xe2 with only two bytes left
        // (size - i == 2, extra 2) is refused.
        if (size - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((s[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + (size_t) k] & 0x3fu);
        }
        // Overlong forms decode below their minimum: 0xc0 0x80 gives 0, which is below 0x80. A
        // four-byte lead can reach 0x1fffff, so values past U+10FFFF are refused, and so are the
        // UTF-16 surrogates.
        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}
} // namespace

juce::String readArguments (int count, const char* const* arguments, juce::StringArray& args)
{
    // args is cleared first, so after an invalid argument it holds only the arguments before it.
    args.clear();
    for (int i = 0; i < count; ++i)
    {
        const auto* text = arguments[i];
        // Each argument is NUL-terminated, as main's arguments are, so strlen gives its whole
        // length.
        if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (text), std::strlen (text)))
            return "argument " + juce::String (i + 1) + " is not valid UTF-8 text";
        args.add (juce::String::fromUTF8 (text));
    }
    return {};
}

ParsedArguments tryParseArguments (const juce::StringArray& args)
{
    ParsedArguments result;
    try
    {
        // parse sets help itself and returns at once, so on --help the options hold only what came
        // before it.
        result.options = parse (args, result.help);
    }
    catch (const ArgumentError& e)
    {
        result.error = e.message;
    }
    catch (const std::exception& e)
    {
        // Any standard exception raised while parsing, such as a failed allocation, also becomes a
        // one-line error instead of leaving this function.
        result.error = juce::String ("cannot read the command line: ") + e.what();
    }
    if (result.help)
        result.usage = usageText();
    return result;
}

Options parseArguments (const juce::StringArray& args)
{
    const auto parsed = tryParseArguments (args);
    // help and error never come together: parse returns as soon as it sets help, and an error
    // thrown earlier leaves help false.
    if (parsed.help)
    {
        // The usage text goes to stdout, so it can be piped, and the exit status is 0.
        std::printf ("%s", parsed.usage.toRawUTF8());
        std::exit (0);
    }
    if (parsed.error.isNotEmpty())
        fail (parsed.error);
    return parsed.options;
}

namespace
{
Options parse (const juce::StringArray& args, bool& help)
{
    Options o;

    // After "--", even "--help" and words starting with "--" are paths.
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (optionsEnded)
        {
            o.positional.add (a);
            continue;
        }
        if (a == "--")
        {
            optionsEnded = true;
            continue;
        }
        // "-h" is the only short option.
        if (a == "--help" || a == "-h")
        {
            help = true;
            return o;
        }
        // Any word not starting with "--", including "-" and "-x", is a path.
        if (! a.startsWith ("--"))
        {
            o.positional.add (a);
            continue;
        }

        // For "--set=gain=3" the name is "--set", and the value, everything after the first '=',
        // is "gain=3".
        const auto name = a.upToFirstOccurrenceOf ("=", false, false);
        const bool inlineValue = a.containsChar ('=');
        // Names must match exactly, so abbreviations are refused as unknown.
        const auto* spec = std::find_if (std::begin (optionTable), std::end (optionTable),
                                         [&name] (const OptionSpec& s) { return name == s.name; });
        if (spec == std::end (optionTable))
            refuse ("unknown option '" + a + "'");

        juce::String value;
        bool given = false;
        if (inlineValue)
        {
            // A switch written as "--keep-latency=1" is refused rather than ignored.
            if (spec->value == Value::none)
                refuse (name + " takes no value");
            value = a.fromFirstOccurrenceOf ("=", false, false);
            given = true;
        }
        else if (spec->value == Value::required)
        {
            // A required value is taken from the next word whatever it looks like, so "--state
            // --preset" takes "--preset" as the file path.
            if (i + 1 < args.size())
            {
                value = args[++i];
                given = true;
            }
        }
        else if (spec->value == Value::optionalNumber)
        {
            // The next word is taken only if it reads as a number. So "--analyze in.wav" leaves
            // in.wav as the INPUT, while "--analyze 2.5" takes 2.5, which the row then refuses
            // because the seconds must be whole.
            float probe = 0.0f;
            if (i + 1 < args.size() && parseFloatStrict (args[i + 1], probe))
            {
                value = args[++i];
                given = true;
            }
        }
        spec->apply (o, value, given);
    }

    // Output names are checked after the walk, once each path holds its final value.
    for (const auto& [path, option, extension] : { std::tuple { o.plotPath, "--plot", ".png" },
                                                   std::tuple { o.plotDataPath, "--plot-data", ".csv" },
                                                   std::tuple { o.saveStatePath, "--save-state", ".vstpreset" } })
        if (path.isNotEmpty())
            checkOutputName (path, option, extension);

    const bool plotting = o.plotPath.isNotEmpty() || o.plotDataPath.isNotEmpty();
    // The analysis writes no file, so every option that only shapes a written output is refused
    // with it. The settings options, such as --state, --preset, --set and --block, pass.
    if (o.analyze)
    {
        if (o.settings.keepLatency)
            refuse ("--keep-latency has no meaning with --analyze");
        if (o.outDir.isNotEmpty() || plotting || o.settings.matchLoudness || o.saveStatePath.isNotEmpty()
            || o.settings.bits != 0 || o.settings.formatOption.has_value())
            refuse ("--analyze cannot be combined with --out-dir, --plot, --plot-data, --match-loudness, --save-state, "
                    "--bits or --format");
        if (o.positional.size() != 1)
            refuse ("--analyze expects only an INPUT path and writes no output file (see --help)");
        o.mode = Mode::analyze;
        return o;
    }

    // Batch mode returns before the --jobs test below, so --jobs passes with --out-dir.
    if (o.outDir.isNotEmpty())
    {
        if (o.positional.isEmpty())
            refuse ("--out-dir expects one or more INPUT files (see --help)");
        if (o.settings.bits != 0)
            if (const auto e = checkBits (o.settings.formatOption.value_or (FileFormat::wav), o.settings.bits); e.isNotEmpty())
                refuse (e);
        o.mode = Mode::batch;
        return o;
    }
    if (o.jobs != 0)
        refuse ("--jobs needs --out-dir (batch mode)");
    // The other case that takes --format is a single render with exactly two paths whose second is
    // a device or FIFO, since such a name has no extension to read the format from.
    if (o.settings.formatOption.has_value() && ! (o.positional.size() == 2 && isDeviceOrFifo (o.positional[1])))
        refuse ("--format needs --out-dir (batch mode) or an OUTPUT that is a device or FIFO; a file's extension gives "
                "its format");

    // With no paths, --plot, --plot-data or --save-state alone make a run that renders nothing.
    // With paths, they go along with a single render, which needs exactly two.
    if ((plotting || o.saveStatePath.isNotEmpty()) && o.positional.isEmpty())
    {
        o.mode = Mode::plotOnly;
        return o;
    }

    if (o.positional.size() != 2)
        refuse ("expected INPUT and OUTPUT paths (see --help)");
    // No extension is demanded here (nullptr), and only a trailing '/' is refused. The --bits test
    // that follows uses --format, else the format the name's extension gives, else WAV.
    checkOutputName (o.positional[1], "output path", nullptr);
    // A name without a format's extension is refused when rendering starts (after the checks of what the
    // path is); the bits must fit the format it names.
    if (o.settings.bits != 0)
        if (const auto e = checkBits (o.settings.formatOption.value_or (formatOfName (o.positional[1]).value_or (FileFormat::wav)),
                                      o.settings.bits);
            e.isNotEmpty())
            refuse (e);
    o.mode = Mode::single;
    return o;
}
} // namespace
} // namespace vivoravi::render
