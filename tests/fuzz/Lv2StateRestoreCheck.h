#pragma once

// One input of the LV2 state fuzzer: bytes handed to a real instance of the LV2 client through the retrieve callback
// of its state interface, as the state string or as a property of another type. Shared by the fuzz target and the
// suite's replay of the kept corpus (tests/fuzz/lv2-state-corpus).
//
// Input layout: the first byte picks how the rest is handed over (below); the rest is the property's value.
// The check: restore() answers one of the state statuses; success leaves a state that saves, restores and saves
// again to the same text; anything else leaves the saved state exactly as it was before.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vivoravi::test
{
class Lv2StateRestoreCheck
{
public:
    /** descriptor: the client's, from lv2_descriptor (0) or a loaded module. */
    Lv2StateRestoreCheck (const LV2_Descriptor& d, const char* bundlePath) : descriptor (d)
    {
        features = { &mapFeature, nullptr };
        handle = descriptor.instantiate (&descriptor, 48000.0, bundlePath, features.data());
        if (handle == nullptr)
            return;
        state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
        stateKey = map (VIVORAVI_LV2_URI ":StateString");
        atomString = map (LV2_ATOM__String);
        baseline = save();
    }

    ~Lv2StateRestoreCheck()
    {
        if (handle != nullptr)
            descriptor.cleanup (handle);
    }

    bool ready() const { return handle != nullptr && state != nullptr && ! baseline.empty(); }

    /** An empty text, or what went wrong. `applied` tells whether the input was restored. */
    std::string run (const std::uint8_t* data, size_t size, bool* applied = nullptr)
    {
        if (applied != nullptr)
            *applied = false;
        if (size == 0)
            return {};

        if (changed)
        {
            restoreText (baseline); // back to the same starting point
            current = save();
        }
        const auto before = current;   // what the plug-in saved after the previous input, when that changed nothing

        Property p;
        p.key = stateKey;
        const auto mode = data[0] % 8;
        p.value.assign (data + 1, data + size);
        switch (mode)
        {
            case 0: case 1: case 2: case 3: // the string with its terminating zero, as hosts hand it over
                p.type = atomString;
                p.value.push_back (0);
                break;
            case 4: p.type = atomString; break;              // without a terminator: the size alone bounds it
            case 5: p.type = map (LV2_ATOM__Int); break;
            case 6: p.type = map (LV2_ATOM__Chunk); break;
            default: p.key = map ("urn:vivoravi:test:other"); p.type = atomString; p.value.push_back (0); break;
        }

        const auto status = state->restore (handle, retrieve, &p, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        const auto after = save();
        changed = after != before;
        current = after;

        switch (status)
        {
            case LV2_STATE_SUCCESS:
            {
                if (applied != nullptr)
                    *applied = true;
                if (after.empty())
                    return "a restored state does not save";
                if (restoreText (after) != LV2_STATE_SUCCESS)
                    return "a restored state does not restore again: " + after;
                if (const auto again = save(); again != after)
                    return "a restored state changes on the way round: " + after + " then " + again;
                return {};
            }
            case LV2_STATE_ERR_UNKNOWN: case LV2_STATE_ERR_BAD_TYPE: case LV2_STATE_ERR_BAD_FLAGS:
            case LV2_STATE_ERR_NO_FEATURE: case LV2_STATE_ERR_NO_PROPERTY: case LV2_STATE_ERR_NO_SPACE:
                return after == before ? std::string() : "a refused state changed the plug-in: " + before + " then " + after;
        }
        return "restore answered an unknown status " + std::to_string ((int) status);
    }

private:
    struct Property
    {
        LV2_URID key = 0, type = 0;
        std::vector<std::uint8_t> value;
    };

    static const void* retrieve (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        auto& p = *static_cast<Property*> (h);
        if (key != p.key)
            return nullptr;
        *size = p.value.size();
        *type = p.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        static const std::uint8_t nothing = 0;
        return p.value.empty() ? &nothing : p.value.data();
    }

    static LV2_State_Status store (LV2_State_Handle h, std::uint32_t, const void* value, size_t size, std::uint32_t, std::uint32_t)
    {
        auto& text = *static_cast<std::string*> (h);
        text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
        return LV2_STATE_SUCCESS;
    }

    std::string save()
    {
        std::string text;
        if (state->save (handle, store, &text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()) != LV2_STATE_SUCCESS)
            return {};
        return text;
    }

    LV2_State_Status restoreText (const std::string& text)
    {
        Property p { stateKey, atomString, std::vector<std::uint8_t> (text.begin(), text.end()) };
        p.value.push_back (0);
        return state->restore (handle, retrieve, &p, 0, features.data());
    }

    LV2_URID map (const char* uri)
    {
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    const LV2_Descriptor& descriptor;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2StateRestoreCheck*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    std::vector<const LV2_Feature*> features;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_URID stateKey = 0, atomString = 0;
    std::string baseline, current;
    bool changed = true;
};
} // namespace vivoravi::test
