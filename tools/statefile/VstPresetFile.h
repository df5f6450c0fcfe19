#pragma once

// Reading and writing VST3 preset files (.vstpreset) through the VST3 SDK's own PresetFile class.
// This unit is the only one that includes the SDK: the rest of the code sees plain byte vectors.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vivoravi::vstpreset
{
using Bytes = std::vector<std::uint8_t>;

/** A VST3 class ID as its 16 bytes, in the order the SDK's FUID holds them. */
using ClassId = std::array<std::uint8_t, 16>;

/** The class ID that the SDK's DECLARE_CLASS_IID builds from four 32-bit words. */
ClassId classIdFromWords (std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4);

/** The 32-character text form of a class ID as preset files carry it. */
std::array<char, 33> classIdText (const ClassId& id);

/** A preset file holding the given component state, for the component with the given class ID.
    Empty when the SDK writer fails. */
Bytes write (const ClassId& classId, const Bytes& componentState);

struct Contents
{
    ClassId classId {};
    Bytes componentState;
};

/** The class ID and component state of a preset file; nothing when the data is not a complete preset file
    with a component state chunk that lies inside the data. */
std::optional<Contents> read (const Bytes& file);

/** True when the data starts with the preset file's header ID. */
bool hasPresetHeader (const Bytes& file) noexcept;
} // namespace vivoravi::vstpreset
