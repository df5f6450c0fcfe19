#include "VstPresetFile.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <cstring>

namespace vivoravi::vstpreset
{
using Steinberg::FUID;
using Steinberg::MemoryStream;
using Steinberg::Vst::PresetFile;

namespace
{
ClassId toClassId (const FUID& fuid)
{
    ClassId id {};
    std::memcpy (id.data(), fuid.toTUID(), id.size());
    return id;
}

FUID toFuid (const ClassId& id)
{
    Steinberg::TUID tuid;
    std::memcpy (tuid, id.data(), id.size());
    return FUID::fromTUID (tuid);
}
} // namespace

ClassId classIdFromWords (std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4)
{
    return toClassId (FUID (l1, l2, l3, l4));
}

std::array<char, 33> classIdText (const ClassId& id)
{
    std::array<char, 33> text {};
    toFuid (id).toString (text.data());
    return text;
}

Bytes write (const ClassId& classId, const Bytes& componentState)
{
    // The SDK's stream reads from memory it does not own through a non-const pointer; give it a copy.
    Bytes source (componentState);
    MemoryStream component (source.data(), (Steinberg::TSize) source.size());
    MemoryStream file;
    if (! PresetFile::savePreset (&file, toFuid (classId), &component))
        return {};

    const auto* data = reinterpret_cast<const std::uint8_t*> (file.getData());
    return Bytes (data, data + file.getSize());
}

bool hasPresetHeader (const Bytes& file) noexcept
{
    const auto& id = Steinberg::Vst::getChunkID (Steinberg::Vst::kHeader);
    return file.size() >= sizeof (id) && std::memcmp (file.data(), id, sizeof (id)) == 0;
}

std::optional<Contents> read (const Bytes& file)
{
    if (! hasPresetHeader (file))
        return std::nullopt;

    Bytes copy (file);
    MemoryStream stream (copy.data(), (Steinberg::TSize) copy.size()); // reads are clamped to the data
    PresetFile preset (&stream);
    if (! preset.readChunkList())
        return std::nullopt;

    const auto* entry = preset.getEntry (Steinberg::Vst::kComponentState);
    if (entry == nullptr || entry->offset < 0 || entry->size < 0
        || (std::uint64_t) entry->offset > file.size()
        || (std::uint64_t) entry->size > file.size() - (std::uint64_t) entry->offset)
        return std::nullopt;

    Contents contents;
    contents.classId = toClassId (preset.getClassID());
    contents.componentState.assign (file.begin() + (std::ptrdiff_t) entry->offset,
                                    file.begin() + (std::ptrdiff_t) (entry->offset + entry->size));
    return contents;
}
} // namespace vivoravi::vstpreset
