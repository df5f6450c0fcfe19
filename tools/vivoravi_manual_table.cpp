// The control table of the user's manual (docs/manual.md), written from the parameter table and the panel's own
// texts, so that the manual cannot drift from the plug-in:
//
//   vivoravi-manual-table                  print the table (Markdown)
//   vivoravi-manual-table --output FILE    write it to FILE
//   vivoravi-manual-table --check MANUAL   compare it with the table between the markers in MANUAL (exit 1 when
//                                          they differ, with the first differing line)
//   vivoravi-manual-table --update MANUAL  replace the table between the markers in MANUAL
//
// Errors (a missing file, missing markers, an unknown option) exit with status 2.

#include "PanelLabels.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "render/TemporaryFiles.h"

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

const std::string beginMarker =
    "<!-- control table: written by vivoravi-manual-table from the parameter table and the panel's texts; "
    "edit those, not this table -->";
const std::string endMarker = "<!-- end of the control table -->";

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

/** The positions of the table between the two marker lines: [begin, end). */
bool findTable (const std::string& manual, size_t& begin, size_t& end)
{
    const auto b = manual.find (beginMarker + "\n");
    if (b == std::string::npos || manual.find (beginMarker, b + 1) != std::string::npos)
        return false;
    begin = b + beginMarker.size() + 1;
    end = manual.find ("\n" + endMarker, begin - 1);
    if (end == std::string::npos)
        return false;
    end += 1;
    return end >= begin;
}

std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        out.push_back (line);
    return out;
}

int usage()
{
    std::cerr << "usage: vivoravi-manual-table [--output FILE | --check MANUAL | --update MANUAL]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string generated = table();
    if (argc == 1)
    {
        std::cout << generated;
        return 0;
    }
    if (argc != 3)
        return usage();

    const std::string option = argv[1], path = argv[2];
    if (option == "--output")
    {
        if (! writeFile (path, generated))
            return 2;
        return 0;
    }
    if (option != "--check" && option != "--update")
        return usage();

    std::string manual;
    if (! readFile (path, manual))
    {
        std::cerr << "vivoravi-manual-table: cannot read " << path << "\n";
        return 2;
    }
    size_t begin = 0, end = 0;
    if (! findTable (manual, begin, end))
    {
        std::cerr << "vivoravi-manual-table: " << path << " has no control table between the lines\n  " << beginMarker
                  << "\n  " << endMarker << "\n";
        return 2;
    }
    const std::string current = manual.substr (begin, end - begin);

    if (option == "--update")
    {
        if (current == generated)
        {
            std::cout << path << ": the control table is up to date\n";
            return 0;
        }
        if (! writeFile (path, manual.substr (0, begin) + generated + manual.substr (end)))
            return 2;
        std::cout << path << ": control table rewritten\n";
        return 0;
    }

    if (current == generated)
    {
        std::cout << path << ": the control table matches the parameter table and the panel's texts ("
                  << params::count << " parameters)\n";
        return 0;
    }
    const auto want = lines (generated), have = lines (current);
    size_t i = 0;
    while (i < want.size() && i < have.size() && want[i] == have[i])
        ++i;
    std::cerr << path << ": the control table differs from the generated one, first at its line " << i + 1 << ":\n"
              << "  manual:    " << (i < have.size() ? have[i] : "(no line)") << "\n"
              << "  generated: " << (i < want.size() ? want[i] : "(no line)") << "\n"
              << "Rewrite it with: vivoravi-manual-table --update " << path << "\n";
    return 1;
}
