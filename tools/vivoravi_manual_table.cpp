// The lists of the documentation that name the parameters, written from the parameter table so that they cannot
// drift from the plug-in: the control table of the user's manual (docs/manual.md, from the parameter table and the
// panel's own texts), and the identifier lists of the README and of the renderer's manual page (the parameters in
// the host's order, and the settings the live-input analysis prints, in the order it prints them). Each sits
// between two marker lines in its document:
//
//   vivoravi-manual-table                      print the manual's control table (Markdown)
//   vivoravi-manual-table --output FILE        write it to FILE
//   vivoravi-manual-table --check FILE...      compare every list found between markers in each FILE with the
//                                              generated one (exit 1 when one differs, with its first differing line)
//   vivoravi-manual-table --update FILE...     rewrite every such list
//
// Errors (a missing file, a file with no list or with a marker twice, an unknown option) exit with status 2.

#include "PanelLabels.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "render/TemporaryFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace params = vivoravi::params;
namespace panel = vivoravi::panel;


std::string number (float v)
{
    std::ostringstream out;
    out << (std::abs (v) < 1.0e-6f ? 0.0f : v);
    return out.str();
}

std::string withUnit (const std::string& value, std::string_view unit)
{
    return unit.empty() ? value : value + " " + std::string (unit);
}

std::string readOut (std::string_view id, float v)
{
    // The panel's read-out separates SOFT / TIGHT from the number by two blanks; Markdown would fold them.
    auto text = vivoravi::formatKnobValue (juce::String (std::string (id)), (double) v).toStdString();
    for (auto at = text.find ("  "); at != std::string::npos; at = text.find ("  "))
        text.erase (at, 1);
    return text;
}

const panel::KnobDefinition* knobFor (std::string_view id)
{
    for (const auto& k : panel::knobs)
        if (id == k.paramId)
            return &k;
    return nullptr;
}

const panel::SwitchDefinition* switchFor (std::string_view id)
{
    for (const auto& s : panel::switches)
        if (id == s.paramId)
            return &s;
    return nullptr;
}

std::string quoted (const char* text) { return std::string ("\"") + text + "\""; }

std::string placeOnPanel (const params::Parameter& p)
{
    if (const auto* k = knobFor (p.id))
    {
        std::string place = k->box;
        if (*k->caption != 0 && std::string (k->caption) != k->box)
            place += " › " + std::string (k->caption);
        return place + " knob (" + k->minText + " … " + k->maxText + ")";
    }
    if (const auto* s = switchFor (p.id))
    {
        if (s->inSettingsMenu)
            return "Settings menu: " + quoted (s->text);
        std::string place = s->box != nullptr ? std::string (s->box) + " › " : std::string();
        if (s->onText != nullptr)
            return place + s->text + " / " + s->onText + " buttons";
        return place + s->text + " button" + (s->box == nullptr ? " (header)" : "");
    }
    return "none: set it in the host";
}

std::string range (const params::Parameter& p)
{
    switch (p.kind)
    {
        case params::Kind::toggle: return "off / on";
        case params::Kind::choice:
        {
            std::string text;
            for (const auto& c : params::harmonicsModeChoices)
                text += (text.empty() ? "" : " / ") + std::string (c);
            return text;
        }
        case params::Kind::real: break;
    }
    const std::string maximum = (p.minimum < 0.0f && p.maximum > 0.0f ? "+" : "") + number (p.maximum);
    auto text = withUnit (number (p.minimum) + " to " + maximum, p.unit);
    if (p.unit.empty() && knobFor (p.id) != nullptr)
        text += " (" + readOut (p.id, p.minimum) + " to " + readOut (p.id, p.maximum) + ")";
    return text;
}

std::string defaultValue (const params::Parameter& p)
{
    switch (p.kind)
    {
        case params::Kind::toggle: return p.defaultValue >= 0.5f ? "on" : "off";
        case params::Kind::choice: return std::string (params::harmonicsModeChoices[p.defaultValue >= 0.5f ? 1 : 0]);
        case params::Kind::real: break;
    }
    return withUnit (number (p.defaultValue), p.unit);
}

std::string panelReadOut (const params::Parameter& p)
{
    if (const auto* k = knobFor (p.id))
        return k->showValue ? readOut (p.id, p.defaultValue) : "(no read-out)";
    return "";
}

std::string table()
{
    std::string t = "| On the panel | Name in hosts | ID | Range | Step | Default | Panel shows |\n"
                    "|---|---|---|---|---|---|---|\n";
    for (const auto& p : params::table)
    {
        const std::string step = p.kind == params::Kind::real ? withUnit (number (p.step), p.unit) : "";
        t += "| " + placeOnPanel (p) + " | " + std::string (p.name) + " | `" + std::string (p.id) + "` | " + range (p)
             + " | " + step + " | " + defaultValue (p) + " | " + panelReadOut (p) + " |\n";
    }
    return t;
}

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

/** Writes the file through the project's one writer; prints the reason and returns false when that fails. */
bool writeFile (const std::string& path, const std::string& text)
{
    if (const auto error = vivoravi::files::writeFile (path, text); ! error.empty())
    {
        std::cerr << "vivoravi-manual-table: " << error << "\n";
        return false;
    }
    return true;
}

/** Items separated by ", " after a lead and closed by a full stop, broken into lines of at most `width` characters
    between items. */
std::string wrappedList (const std::string& lead, const std::vector<std::string>& items, size_t width)
{
    std::string text, line = lead;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto item = items[i] + (i + 1 < items.size() ? "," : ".");
        if (line.size() + 1 + item.size() > width && line.size() > 0)
        {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    return text + line + "\n";
}

std::vector<std::string> parameterIds (const char* quote)
{
    std::vector<std::string> ids;
    for (const auto& p : params::table)
        ids.push_back (quote + std::string (p.id) + quote);
    return ids;
}

std::vector<std::string> analysisIds()
{
    std::vector<std::string> ids;
    for (const auto& field : GentleSettings::fields)
        ids.push_back ("`" + std::string (field.id()) + "`");
    return ids;
}

/** A list that a document holds between two marker lines. */
struct GeneratedList
{
    std::string what, begin, end, text;
};

std::vector<GeneratedList> generatedLists()
{
    const std::string written = "written by vivoravi-manual-table from ";
    return {
        { "control table",
          "<!-- control table: " + written + "the parameter table and the panel's texts; edit those, not this table -->",
          "<!-- end of the control table -->", table() },
        { "parameter identifiers",
          "<!-- parameter identifiers: " + written + "the parameter table; edit that, not this list -->",
          "<!-- end of the parameter identifiers -->",
          wrappedList ("Parameter identifiers, in the host's order:", parameterIds ("`"), 116) },
        { "analysis settings",
          "<!-- analysis settings: " + written + "the analysis result (GentleSettings); edit that, not this list -->",
          "<!-- end of the analysis settings -->",
          wrappedList ("The " + std::to_string (GentleSettings::numValues) + " settings in the order printed:",
                       analysisIds(), 116) },
        { "parameter identifiers",
          ".\\\" parameter identifiers: " + written + "the parameter table; edit that, not this list",
          ".\\\" end of the parameter identifiers", wrappedList ("", parameterIds (""), 110) },
    };
}

enum class Found
{
    none,
    once,
    malformed
};

/** The positions of a list between its two marker lines: [begin, end). */
Found findList (const std::string& document, const GeneratedList& list, size_t& begin, size_t& end)
{
    const auto b = document.find (list.begin + "\n");
    if (b == std::string::npos)
        return document.find (list.begin) == std::string::npos ? Found::none : Found::malformed;
    if (document.find (list.begin, b + 1) != std::string::npos)
        return Found::malformed;
    begin = b + list.begin.size() + 1;
    end = document.find ("\n" + list.end, begin - 1);
    if (end == std::string::npos)
        return Found::malformed;
    end += 1;
    return end >= begin ? Found::once : Found::malformed;
}

std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        out.push_back (line);
    return out;
}

/** Checks or rewrites every generated list in one document; returns the exit status. */
int checkOrUpdate (const std::string& path, bool update)
{
    std::string document;
    if (! readFile (path, document))
    {
        std::cerr << "vivoravi-manual-table: cannot read " << path << "\n";
        return 2;
    }

    int status = 0, found = 0;
    std::string rewritten = document;
    for (const auto& list : generatedLists())
    {
        size_t begin = 0, end = 0;
        const auto where = findList (rewritten, list, begin, end);
        if (where == Found::none)
            continue;
        if (where == Found::malformed)
        {
            std::cerr << "vivoravi-manual-table: " << path << " does not hold its " << list.what
                      << " once between the lines\n  " << list.begin << "\n  " << list.end << "\n";
            return 2;
        }
        ++found;
        const std::string current = rewritten.substr (begin, end - begin);
        if (current == list.text)
        {
            std::cout << path << ": " << list.what << ": up to date\n";
            continue;
        }
        if (update)
        {
            rewritten = rewritten.substr (0, begin) + list.text + rewritten.substr (end);
            std::cout << path << ": " << list.what << " rewritten\n";
            continue;
        }
        const auto want = lines (list.text), have = lines (current);
        size_t i = 0;
        while (i < want.size() && i < have.size() && want[i] == have[i])
            ++i;
        std::cerr << path << ": " << list.what << ": differ from the generated text, first at its line " << i + 1 << ":\n"
                  << "  document:  " << (i < have.size() ? have[i] : "(no line)") << "\n"
                  << "  generated: " << (i < want.size() ? want[i] : "(no line)") << "\n"
                  << "Rewrite it with: vivoravi-manual-table --update " << path << "\n";
        status = 1;
    }

    if (found == 0)
    {
        std::cerr << "vivoravi-manual-table: " << path << " holds none of the generated lists\n";
        return 2;
    }
    if (update && rewritten != document && ! writeFile (path, rewritten))
        return 2;
    return status;
}

int usage()
{
    std::cerr << "usage: vivoravi-manual-table [--output FILE | --check FILE... | --update FILE...]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 1)
    {
        std::cout << table();
        return 0;
    }
    const std::string option = argv[1];
    if (option == "--output" && argc == 3)
        return writeFile (argv[2], table()) ? 0 : 2;
    if ((option != "--check" && option != "--update") || argc < 3)
        return usage();

    int status = 0;
    for (int i = 2; i < argc; ++i)
        status = std::max (status, checkOrUpdate (argv[i], option == "--update"));
    return status;
}
