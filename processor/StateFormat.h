#pragma once

// The names and constants of the saved state, shared by the processor (which writes and reads it) and the
// state-file tools (tools/statefile/, which wrap it for hosts and check it). Plain C++: no framework types.
//
// The saved block is the framework's XML-in-a-block layout: the magic number and a 32-bit length N (both
// little-endian), N bytes of single-line UTF-8 XML, one zero byte. The document is the parameter tree (root
// element rootTag with one paramElement per parameter, each with the attributes paramIdAttribute and
// paramValueAttribute) plus the root attribute durationAttribute and a last child abElement that holds the active
// slot (activeSlotAttribute) and both slots (slotElements; one attribute per parameter of a slot, in slot order).

#include <array>
#include <cstddef>
#include <cstdint>

namespace vivoravi::state::format
{
inline constexpr std::uint32_t magicNumber = 0x21324356;
/** Magic number and length, before the document's text. */
inline constexpr std::size_t headerBytes = 8;

inline constexpr const char* rootTag = "ParametersMk3";
inline constexpr const char* durationAttribute = "aiAnalysisDurationSeconds";
inline constexpr const char* paramElement = "PARAM";
inline constexpr const char* paramIdAttribute = "id";
inline constexpr const char* paramValueAttribute = "value";
inline constexpr const char* abElement = "KARVO_AB";
inline constexpr const char* activeSlotAttribute = "activeSlot";
inline constexpr std::array<const char*, 2> slotElements { "SlotA", "SlotB" };

/** The longest document text a saved block may carry (a real one is about 3 kB), and so the largest block: the
    header, the text and its zero byte. */
inline constexpr std::size_t maxTextBytes = 1 << 20;
inline constexpr std::size_t maxBlockBytes = headerBytes + maxTextBytes + 1;
} // namespace vivoravi::state::format
