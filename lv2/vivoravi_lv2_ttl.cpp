// Build-time writer of the LV2 bundle's description, from the parameter table:
//   vivoravi-lv2-ttl BUNDLE_DIR PLUGIN_URI BINARY_FILE_NAME
// writes BUNDLE_DIR/manifest.ttl, BUNDLE_DIR/dsp.ttl (the plug-in) and BUNDLE_DIR/ui.ttl (its UI, as an X11 UI and
// as a GTK 3 widget, in the same binary). The ports are grouped (port-groups) as the panel's module boxes group the
// controls, and the bundle carries the LV2 version made from the project's version (see versionOf).

#include "Lv2Description.h"
#include "PanelLabels.h"
#include "render/TemporaryFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace
{
using namespace vivoravi;
using vivoravi::lv2::turtleNumber;

/** The LV2 unit of a parameter's unit in the parameter table; none for a normalised position, the switches and the
    choice. */
std::string_view unitOf (const params::Parameter& p)
{
    if (p.unit == "dB")
        return "units:db";
    if (p.unit == "Hz")
        return "units:hz";
    if (p.unit == "%")
        return "units:pc";
    return {};
}

constexpr bool everyUnitHasAnLv2Unit()
{
    for (const auto& p : params::table)
        if (! (p.unit.empty() || p.unit == "dB" || p.unit == "Hz" || p.unit == "%"))
            return false;
    return true;
}
static_assert (everyUnitHasAnLv2Unit(), "a unit of the parameter table that unitOf does not know");

std::string quoted (std::string_view text)
{
    std::string q = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

/** "TALVEX VIVORAVI.so" -> "TALVEX%20VIVORAVI.so": a relative IRI naming the file. */
std::string relativeIri (std::string_view fileName)
{
    std::string iri;
    for (char c : fileName)
    {
        if (c == ' ')
            iri += "%20";
        else
            iri += c;
    }
    return iri;
}

constexpr auto version = lv2::versionOf (VIVORAVI_VERSION_MAJOR, VIVORAVI_VERSION_MINOR, VIVORAVI_VERSION_PATCH);
static_assert (VIVORAVI_VERSION_MINOR < 100, "the LV2 minor version holds the project's MINOR in two decimal digits");
static_assert (version.minor > 0 && version.minor % 2 == 0 && version.micro % 2 == 0);

/** "LC-EQ / INTENSITY" -> "lc_eq_intensity": a group's lv2:symbol from a box title. */
std::string symbolOf (std::string_view title)
{
    std::string symbol;
    for (char c : title)
    {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum)
            symbol += (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
        else if (! symbol.empty() && symbol.back() != '_')
            symbol += '_';
    }
    while (! symbol.empty() && symbol.back() == '_')
        symbol.pop_back();
    return symbol;
}

std::string groupUri (const std::string& uri, std::string_view box) { return uri + "#" + symbolOf (box); }

/** The boxes that hold parameters, in the parameter table's order of their first parameter. */
std::vector<std::string_view> groupedBoxes()
{
    std::vector<std::string_view> boxes;
    for (const auto& p : params::table)
        if (const auto* box = panel::boxOf (p.id); box != nullptr)
        {
            bool known = false;
            for (auto b : boxes)
                known = known || b == box;
            if (! known)
                boxes.push_back (box);
        }
    return boxes;
}

void parameterPort (std::ostream& out, const std::string& uri, std::uint32_t index, const params::Parameter& p)
{
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted (p.id) << " ;\n"
        << "\t\tlv2:name " << quoted (p.name) << " ;\n"
        << "\t\tlv2:default " << turtleNumber (p.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << turtleNumber (p.minimum) << " ;\n"
        << "\t\tlv2:maximum " << turtleNumber (p.maximum);
    if (const auto unit = unitOf (p); ! unit.empty())
        out << " ;\n\t\tunits:unit " << unit;
    if (const auto* box = panel::boxOf (p.id); box != nullptr)
        out << " ;\n\t\tpg:group <" << groupUri (uri, box) << ">";
    switch (p.kind)
    {
        case params::Kind::toggle:
            out << " ;\n\t\tlv2:portProperty lv2:toggled , lv2:integer";
            break;
        case params::Kind::choice:
            out << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration";
            for (std::size_t i = 0; i < params::harmonicsModeChoices.size(); ++i)
                out << " ;\n\t\tlv2:scalePoint [ rdfs:label " << quoted (params::harmonicsModeChoices[i])
                    << " ; rdf:value " << turtleNumber ((float) i) << " ]";
            break;
        case params::Kind::real:
            if (p.step == 1.0f)
                out << " ;\n\t\tlv2:portProperty lv2:integer";
            break;
    }
}

struct OutputControl
{
    lv2::Port index;
    const char* symbol;
    const char* name;
    float minimum, maximum;
    const char* extra; // further properties, or nullptr
};

// What a host without the editor shows: the output control ports (monitors; hosts show them as meters).
constexpr OutputControl outputs[] {
    { lv2::latency, "latency", "Latency", 0.0f, 1024.0f,
      "lv2:designation lv2:latency ;\n\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n\t\tunits:unit units:frame" },
    { lv2::gainReduction, "gainreduction", "Bass Comp Gain Reduction", 0.0f, 40.0f, "units:unit units:db" },
    { lv2::correlation, "correlation", "Correlation", -1.0f, 1.0f, nullptr },
    { lv2::outputPeakLeft, "outpeakl", "Output Peak Left", lv2::peakFloorDb, 24.0f, "units:unit units:db" },
    { lv2::outputPeakRight, "outpeakr", "Output Peak Right", lv2::peakFloorDb, 24.0f, "units:unit units:db" },
};

std::string dspTtl (const std::string& uri)
{
    std::ostringstream out;
    out << "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
        << "<" << uri << ">\n"
        // A spectral plug-in: every stage changes the spectrum, by shaping the balance of what is there (bass contour,
        // shelf, LC-EQ) and by adding what was not (harmonics, drive), as well as the stereo image per band. EQ alone
        // would describe only the first; one class, because hosts file a plug-in under one.
        << "\ta lv2:Plugin , lv2:SpectralPlugin ;\n"
           "\tdoap:name \"TALVEX VIVORAVI\" ;\n"
           "\tdoap:license <https://talvex.audio/license> ;\n"
           "\tdoap:maintainer [ foaf:name \"TALVEX\" ; foaf:homepage <https://talvex.audio> ; foaf:mbox <mailto:packages@talvex.audio> ] ;\n"
           "\trdfs:comment \"Stereo psychoacoustic enhancer\" ;\n"
        << "\tlv2:minorVersion " << version.minor << " ;\n"
        << "\tlv2:microVersion " << version.micro << " ;\n"
           "\tlv2:requiredFeature urid:map ;\n"
           "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
           "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
           "\tlv2:extensionData state:interface ;\n"
           "\tlv2:port [\n";

    const char* audio[][3] { { "lv2:InputPort", "in_l", "In Left" }, { "lv2:InputPort", "in_r", "In Right" },
                             { "lv2:OutputPort", "out_l", "Out Left" }, { "lv2:OutputPort", "out_r", "Out Right" } };
    for (std::uint32_t i = 0; i < 4; ++i)
        out << "\t\ta " << audio[i][0] << " , lv2:AudioPort ;\n"
            << "\t\tlv2:index " << i << " ;\n"
            << "\t\tlv2:symbol \"" << audio[i][1] << "\" ;\n"
            << "\t\tlv2:name \"" << audio[i][2] << "\"\n\t] , [\n";

    for (std::size_t i = 0; i < params::table.size(); ++i)
    {
        parameterPort (out, uri, lv2::portOf ((params::Index) i), params::table[i]);
        out << "\n\t] , [\n";
    }

    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << lv2::enabled << " ;\n"
        << "\t\tlv2:symbol \"enabled\" ;\n"
           "\t\tlv2:name \"Enabled\" ;\n"
           "\t\tlv2:designation lv2:enabled ;\n"
           "\t\tlv2:default 1.0 ;\n"
           "\t\tlv2:minimum 0.0 ;\n"
           "\t\tlv2:maximum 1.0 ;\n"
           "\t\tlv2:portProperty lv2:toggled , lv2:integer , pprops:notOnGUI\n";

    for (const auto& o : outputs)
    {
        out << "\t] , [\n"
            << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << o.index << " ;\n"
            << "\t\tlv2:symbol \"" << o.symbol << "\" ;\n"
            << "\t\tlv2:name \"" << o.name << "\" ;\n"
            << "\t\tlv2:minimum " << turtleNumber (o.minimum) << " ;\n"
            << "\t\tlv2:maximum " << turtleNumber (o.maximum);
        if (o.extra != nullptr)
            out << " ;\n\t\t" << o.extra;
        out << "\n";
    }
    out << "\t] .\n";

    for (auto box : groupedBoxes())
        out << "\n<" << groupUri (uri, box) << ">\n"
            << "\ta pg:InputGroup ;\n"
            << "\tlv2:symbol " << quoted (symbolOf (box)) << " ;\n"
            << "\tlv2:name " << quoted (box) << " ;\n"
            << "\trdfs:label " << quoted (box) << " .\n";
    return out.str();
}

std::string uiUri (const std::string& uri)
{
    return uri + ":UI";
}

/** The same view as a GTK 3 widget, for GTK 3 hosts that cannot embed the X11 UI (Debian's Audacity 3.2). Its URI
    sorts before the X11 UI's: such hosts take the first UI of their own toolkit or one they can wrap, in lilv's
    order, and would otherwise try the X11 UI first and give up. */
std::string gtkUiUri (const std::string& uri)
{
    return uri + ":Gtk3UI";
}

std::string uiTtl (const std::string& uri)
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "\n"
        << "<" << uiUri (uri) << ">\n"
        << "\ta ui:X11UI ;\n"
           "\tlv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:resize , ui:touch ;\n"
           "\tlv2:extensionData ui:idleInterface , ui:resize .\n"
           "\n"
        << "<" << gtkUiUri (uri) << ">\n"
        << "\ta ui:Gtk3UI ;\n"
           "\tlv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:idleInterface , ui:resize , ui:touch ;\n"
           "\tlv2:extensionData ui:idleInterface .\n";
    return out.str();
}

std::string manifestTtl (const std::string& uri, const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "\n"
        << "<" << uri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:minorVersion " << version.minor << " ;\n"
        << "\tlv2:microVersion " << version.micro << " ;\n"
        << "\tlv2:binary <" << relativeIri (binary) << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> ;\n"
        << "\tui:ui <" << uiUri (uri) << "> , <" << gtkUiUri (uri) << "> .\n"
        << "\n"
        << "<" << uiUri (uri) << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:binary <" << relativeIri (binary) << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n"
        << "\n"
        << "<" << gtkUiUri (uri) << ">\n"
        << "\ta ui:Gtk3UI ;\n"
        << "\tlv2:binary <" << relativeIri (binary) << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n";
    return out.str();
}

bool write (const std::string& path, const std::string& text)
{
    if (const auto error = vivoravi::files::writeFile (path, text); ! error.empty())
    {
        std::fprintf (stderr, "vivoravi-lv2-ttl: %s\n", error.c_str());
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: vivoravi-lv2-ttl BUNDLE_DIR PLUGIN_URI BINARY_FILE_NAME\n");
        return 2;
    }
    const std::string dir = argv[1], uri = argv[2], binary = argv[3];
    return write (dir + "/manifest.ttl", manifestTtl (uri, binary)) && write (dir + "/dsp.ttl", dspTtl (uri))
                   && write (dir + "/ui.ttl", uiTtl (uri))
               ? 0
               : 1;
}
