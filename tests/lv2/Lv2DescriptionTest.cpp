// The LV2 description as hosts read it through lilv: a release version made from the project's version, the
// plug-in's class, the control ports grouped as the panel's module boxes, and preset labels that hosts' menus show
// as they are written.

#include "FactoryPresets.h"
#include "Lv2TestHost.h"
#include "PanelLabels.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/ui/ui.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace lv2 = vivoravi::lv2;
namespace params = vivoravi::params;
using namespace vivoravi::lv2::test;

namespace
{
std::string stringOf (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : std::string(); }

bool isSymbol (const std::string& s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}
} // namespace

TEST (Lv2Version, EveryProjectReleaseIsAnLv2ReleaseAndLaterOnesCompareLater)
{
    struct Case
    {
        std::uint32_t major, minor, patch, lv2Minor, lv2Micro;
    };
    // In release order: a patch, a minor and a major release each compare later than everything before them.
    const Case releases[] { { 0, 1, 0, 2, 0 },     { 0, 99, 7, 198, 14 }, { 1, 0, 0, 200, 0 },
                            { 1, 0, 1, 200, 2 },   { 1, 0, 12, 200, 24 }, { 1, 1, 0, 202, 0 },
                            { 1, 2, 3, 204, 6 },   { 1, 99, 0, 398, 0 },  { 2, 0, 0, 400, 0 } };
    std::tuple<std::uint32_t, std::uint32_t> previous { 0, 0 };
    for (const auto& c : releases)
    {
        SCOPED_TRACE (std::to_string (c.major) + "." + std::to_string (c.minor) + "." + std::to_string (c.patch));
        const auto v = lv2::versionOf (c.major, c.minor, c.patch);
        EXPECT_EQ (v.minor, c.lv2Minor);
        EXPECT_EQ (v.micro, c.lv2Micro);
        EXPECT_GT (v.minor, 0u);
        EXPECT_EQ (v.minor % 2, 0u);
        EXPECT_EQ (v.micro % 2, 0u);
        EXPECT_GT (std::make_tuple (v.minor, v.micro), previous);
        previous = { v.minor, v.micro };
    }
}

TEST (Lv2PresetLabel, KeepsThePanelsWordsWithoutAmpersandsOrRunsOfSpaces)
{
    const std::pair<const char*, const char*> cases[] {
        { "Warm  &  Wide", "Warm and Wide" },   { "Mastering  -  Balanced", "Mastering - Balanced" },
        { "Vocal Presence", "Vocal Presence" }, { "  Bass&Air  ", "BassandAir" },
        { "", "" },
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ (lv2::presetLabel (name), label) << '"' << name << '"';

    std::set<std::string> labels;
    for (const auto* name : vivoravi::presets::names)
        labels.insert (lv2::presetLabel (name));
    EXPECT_EQ (labels.size(), vivoravi::presets::names.size()) << "two factory presets share an LV2 label";
}

TEST_F (Lv2World, TheBundleIsAReleaseOfTheProjectsVersion)
{
    auto* uri = lilv_new_uri (world, VIVORAVI_LV2_URI);
    auto* minorKey = lilv_new_uri (world, LV2_CORE__minorVersion);
    auto* microKey = lilv_new_uri (world, LV2_CORE__microVersion);
    auto* minor = lilv_world_get (world, uri, minorKey, nullptr);
    auto* micro = lilv_world_get (world, uri, microKey, nullptr);
    ASSERT_TRUE (lilv_node_is_int (minor));
    ASSERT_TRUE (lilv_node_is_int (micro));
    const auto expected = lv2::versionOf (VIVORAVI_VERSION_MAJOR, VIVORAVI_VERSION_MINOR, VIVORAVI_VERSION_PATCH);
    EXPECT_EQ (lilv_node_as_int (minor), (int) expected.minor);
    EXPECT_EQ (lilv_node_as_int (micro), (int) expected.micro);
    for (auto* n : { minor, micro, minorKey, microKey, uri })
        lilv_node_free (n);
}

TEST_F (Lv2World, ThePluginIsFiledAsSpectralNotAsAnEqualiser)
{
    auto* uri = lilv_new_uri (world, VIVORAVI_LV2_URI);
    auto* type = lilv_new_uri (world, LILV_NS_RDF "type");
    auto* spectral = lilv_new_uri (world, LV2_CORE__SpectralPlugin);
    auto* eq = lilv_new_uri (world, LV2_CORE__EQPlugin);
    lilv_world_load_resource (world, uri); // the types are in dsp.ttl, which lilv reads on demand
    EXPECT_TRUE (lilv_world_ask (world, uri, type, spectral));
    EXPECT_FALSE (lilv_world_ask (world, uri, type, eq));
    for (auto* n : { eq, spectral, type, uri })
        lilv_node_free (n);
}

TEST_F (Lv2World, EveryControlIsInTheGroupOfItsPanelBox)
{
    auto* groupKey = lilv_new_uri (world, LV2_PORT_GROUPS__group);
    auto* labelKey = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* nameKey = lilv_new_uri (world, LV2_CORE__name);
    auto* symbolKey = lilv_new_uri (world, LV2_CORE__symbol);
    auto* type = lilv_new_uri (world, LILV_NS_RDF "type");
    auto* inputGroup = lilv_new_uri (world, LV2_PORT_GROUPS__InputGroup);

    std::map<std::string, std::string> groupOfBox, boxOfGroup, symbolOfGroup;
    std::set<std::string> ungrouped;
    for (const auto& p : params::table)
    {
        SCOPED_TRACE (std::string (p.id));
        const auto* port = lilv_plugin_get_port_by_index (plugin, lv2::portOf ((params::Index) params::indexOf (p.id)));
        ASSERT_NE (port, nullptr);
        ASSERT_EQ (stringOf (lilv_port_get_symbol (plugin, port)), p.id);
        auto* group = lilv_port_get (plugin, port, groupKey);
        const auto* box = vivoravi::panel::boxOf (p.id);
        if (box == nullptr)
        {
            EXPECT_EQ (group, nullptr) << "a parameter outside the panel's boxes is grouped";
            ungrouped.insert (std::string (p.id));
            continue;
        }
        ASSERT_NE (group, nullptr);
        const auto groupUri = stringOf (group);
        auto* label = lilv_world_get (world, group, labelKey, nullptr);
        auto* name = lilv_world_get (world, group, nameKey, nullptr);
        auto* symbol = lilv_world_get (world, group, symbolKey, nullptr);
        EXPECT_EQ (stringOf (label), box);
        EXPECT_EQ (stringOf (name), box);
        EXPECT_TRUE (isSymbol (stringOf (symbol))) << stringOf (symbol);
        EXPECT_TRUE (lilv_world_ask (world, group, type, inputGroup));

        // One group per box: the same box gives the same group, another box another group with another symbol.
        const auto [g, newBox] = groupOfBox.emplace (box, groupUri);
        EXPECT_EQ (g->second, groupUri) << box;
        if (newBox)
        {
            EXPECT_TRUE (boxOfGroup.emplace (groupUri, box).second) << groupUri << " holds two boxes";
            for (const auto& [otherGroup, otherSymbol] : symbolOfGroup)
                EXPECT_NE (otherSymbol, stringOf (symbol)) << otherGroup;
            symbolOfGroup.emplace (groupUri, stringOf (symbol));
        }
        for (auto* n : { symbol, name, label, group })
            lilv_node_free (n);
    }
    // Only the header's HQ button and the settings menu's Bypass are in no box; the Soft Ceiling, which has no
    // control on the panel, is in its stage's box.
    EXPECT_EQ (ungrouped, (std::set<std::string> { "oversample", "bypass" }));
    for (auto* n : { inputGroup, type, symbolKey, nameKey, labelKey, groupKey })
        lilv_node_free (n);
}

// Hosts take the first UI, in lilv's order, that is of their own toolkit or one their UI library can wrap. A GTK 3
// host whose library cannot wrap X11 UIs (Debian's Audacity 3.2) must meet the GTK 3 view first.
TEST_F (Lv2World, TheGtk3ViewComesBeforeTheX11ViewInTheOrderHostsTryThem)
{
    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_NE (uis, nullptr);
    std::vector<std::pair<std::string, bool>> found; // URI, is a GTK 3 UI
    auto* gtk3 = lilv_new_uri (world, LV2_UI__Gtk3UI);
    auto* x11 = lilv_new_uri (world, LV2_UI__X11UI);
    LILV_FOREACH (uis, i, uis)
    {
        const auto* ui = lilv_uis_get (uis, i);
        EXPECT_TRUE (lilv_ui_is_a (ui, gtk3) != lilv_ui_is_a (ui, x11));
        EXPECT_EQ (stringOf (lilv_ui_get_binary_uri (ui)), stringOf (lilv_plugin_get_library_uri (plugin)));
        found.emplace_back (stringOf (lilv_ui_get_uri (ui)), lilv_ui_is_a (ui, gtk3));
    }
    EXPECT_EQ (found, (std::vector<std::pair<std::string, bool>> { { VIVORAVI_LV2_URI ":Gtk3UI", true },
                                                                  { VIVORAVI_LV2_URI ":UI", false } }));
    lilv_node_free (x11);
    lilv_node_free (gtk3);
    lilv_uis_free (uis);
}
