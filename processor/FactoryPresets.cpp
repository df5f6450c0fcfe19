#include "FactoryPresets.h"

#include <string_view>

namespace vivoravi::presets
{
namespace
{
struct Preset
{
    const char* name;
    /** The settings the preset gives a value other than the parameter's default; unused entries have no id. */
    std::array<Write, 12> entries;
};

// clang-format off
constexpr std::array<Preset, numFactoryPresets> factoryPresets { {
    { "Mastering  -  Balanced", {} }, // the defaults
    { "Warm  &  Wide", { { { "bassamount", -35.0f }, { "basscomp", 12.0f }, { "clarityfreq", 0.62f }, { "clarity", 24.0f },
                           { "airfreq", 6800.0f }, { "air", 24.0f }, { "width", 22.0f } } } },
    { "Vocal Presence", { { { "input", -1.0f }, { "bassamount", -8.0f }, { "basscomp", 4.0f }, { "clarityfreq", 0.39f },
                            { "clarity", 27.0f }, { "airfreq", 13000.0f }, { "air", 28.0f }, { "width", 8.0f },
                            { "output", -1.0f } } } },
    { "Tight Low End", { { { "bassamount", 45.0f }, { "basscomp", 34.0f }, { "clarity", 28.0f }, { "airfreq", 8200.0f },
                           { "air", 14.0f }, { "width", 5.0f }, { "output", -1.0f } } } },
} };
// clang-format on

/** Every entry names a setting (not a monitoring switch, not the bypass switch) once, with a value inside its
    range that differs from its default. */
constexpr bool entriesAreSettings (const Preset& preset) noexcept
{
    for (std::size_t i = 0; i < preset.entries.size(); ++i)
    {
        const auto& e = preset.entries[i];
        if (e.id == nullptr)
            continue;
        const int index = params::indexOf (e.id);
        if (index == params::count)
            return false;
        const auto& p = params::table[(std::size_t) index];
        if (p.role != params::Role::setting || e.value < p.minimum || e.value > p.maximum || e.value == p.defaultValue)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (preset.entries[j].id != nullptr && std::string_view (preset.entries[j].id) == e.id)
                return false;
    }
    return true;
}
static_assert (entriesAreSettings (factoryPresets[0]) && entriesAreSettings (factoryPresets[1])
               && entriesAreSettings (factoryPresets[2]) && entriesAreSettings (factoryPresets[3]));

float valueIn (const Preset& preset, params::Index parameter) noexcept
{
    for (const auto& e : preset.entries)
        if (e.id != nullptr && std::string_view (e.id) == params::table[(std::size_t) parameter].id)
            return e.value;
    return params::table[(std::size_t) parameter].defaultValue;
}
} // namespace

const std::array<const char*, numFactoryPresets> names {
    factoryPresets[0].name, factoryPresets[1].name, factoryPresets[2].name, factoryPresets[3].name
};

std::array<Write, numWrites> writesFor (int preset) noexcept
{
    const auto& chosen = factoryPresets[(std::size_t) (isFactoryPreset (preset) ? preset - 1 : 0)];
    std::array<Write, numWrites> writes {};
    std::size_t n = 0;
    for (const auto role : { params::Role::setting, params::Role::monitor })
        for (const auto parameter : params::slotOrder())
            if (params::table[(std::size_t) parameter].role == role)
                writes[n++] = { params::idOf (parameter), valueIn (chosen, parameter) };
    return writes;
}
} // namespace vivoravi::presets
