#pragma once

// What the panel prints: the titles of the module boxes, the knobs (caption, end-labels, help text, the box
// they sit in and where) and the texts of the switch buttons and of the two settings-menu switches. Plain C++
// (no framework types), so that the tool that writes the manual's control table (tools/vivoravi_manual_table.cpp)
// reads the very texts the editor draws.

#include <array>
#include <string_view>

namespace vivoravi::panel
{
/** Titles of the framed module boxes, left to right. */
inline constexpr const char* inputBox = "INPUT";
inline constexpr const char* bassSoundBox = "BASS SOUND";
inline constexpr const char* bassCompBox = "BASS COMP";
inline constexpr const char* midTuneBox = "MID-IN TUNE";
inline constexpr const char* lcEqBox = "LC-EQ / INTENSITY";
inline constexpr const char* stereoBox = "STEREO EXPANDER";
inline constexpr const char* harmonicsBox = "HARMONICS EXTENSION";
inline constexpr const char* monoMakerBox = "MONO MAKER";
inline constexpr const char* correlationBox = "CORRELATION";
inline constexpr const char* outputBox = "OUTPUT";

inline constexpr std::array<const char*, 6> upperBoxTitles { inputBox, bassSoundBox, bassCompBox, midTuneBox,
                                                             lcEqBox, stereoBox };
inline constexpr std::array<const char*, 4> lowerBoxTitles { harmonicsBox, monoMakerBox, correlationBox, outputBox };

struct KnobDefinition
{
    const char* paramId;
    const char* caption;   // empty: no caption, the box title names the knob
    const char* minText;   // end-labels at the two ends of the knob's travel
    const char* maxText;
    bool captionBelow;
    bool showValue;
    const char* help;      // tooltip of the knob and its labels
    const char* box;       // the module box the knob sits in
    struct Area
    {
        int x, y, width, height;
    } area;                // the knob with its caption and read-out, in design units (1440 x 850)
};

/** The knobs in creation order: also the z-order and the order the refresh timer visits them. */
inline constexpr KnobDefinition knobs[] {
    { "input", "", "-20", "+6", false, true,
      "INPUT: Sets the level feeding the filter network. Range -20 to +6 dB; 0 dB is unity.", inputBox, { 91, 209, 145, 143 } },
    { "bassamount", "", "SOFT", "TIGHT", false, true,
      "BASS SOUND: Center is neutral; turn left for a soft, warm contour and right for a tight, percussive contour.",
      bassSoundBox, { 262, 241, 176, 194 } },
    { "basscomp", "", "0", "100", false, true,
      "One-knob bass-path compressor. Raising it increases ratio and lowers threshold; attack and release are fixed internally. GR lights while compression is active.",
      bassCompBox, { 474, 229, 155, 173 } },
    { "clarityfreq", "MID-HI TUNE", "22k", "1.1k", false, true,
      "MID-HI TUNE: Sets the start frequency of the broad high shelf. Hardware direction: 22 kHz left to 1.1 kHz right.",
      midTuneBox, { 653, 226, 106, 190 } },
    { "clarity", "PROCESS", "0", "100", false, true,
      "PROCESS: Blends the bass contour and Mid-Hi path against the unprocessed reference while reducing dominant mids.",
      midTuneBox, { 765, 226, 106, 190 } },
    { "midfocus", "FOCUS MID", "0", "100", false, true,
      "Adaptive one-knob mud control: audible cleanup around 320 Hz and 800 Hz, with a broad presence lift near 2.1 kHz. Maximum cuts: 2.4 dB and 2.0 dB; maximum presence lift: 1.8 dB. The level detector eases off on quieter material.",
      midTuneBox, { 877, 226, 106, 190 } },
    { "airfreq", "", "2k", "20k", false, true,
      "LC-EQ: Selects the passive-style mid/high coil-capacitor stage frequency from 2 to 20 kHz.", lcEqBox, { 1012, 208, 130, 148 } },
    { "air", "INTENSITY", "0", "100", true, false,
      "Sets LC-EQ level. A small phase-shaping blend models the documented de-masking character; exact analog calibration is unpublished.",
      lcEqBox, { 1012, 356, 130, 148 } },
    { "width", "", "0", "100", false, true,
      "STEREO EXPANDER: Phase-based side expansion with a restrained tube-style harmonic stage.", stereoBox, { 1184, 233, 154, 172 } },
    { "drive", "DRIVE", "0", "100", true, false,
      "TALVEX extension: Adds optional harmonic saturation beyond the Zi3-R hardware controls.", harmonicsBox, { 96, 541, 160, 162 } },
    { "harmonicsamount", "AMOUNT", "0", "100", false, true,
      "Blends TALVEX's optional odd/even harmonic saturation.", harmonicsBox, { 264, 588, 165, 114 } },
    { "monobass", "FREQ", "20", "250", false, true, "Centers stereo bass below this frequency.", monoMakerBox, { 452, 541, 126, 161 } },
    { "output", "", "-24", "+24", false, true, "Output gain from minus 24 to plus 24 decibels.", outputBox, { 971, 537, 116, 166 } },
    { "mix", "MIX", "0", "100", false, true, "Blends the processed signal with the input.", outputBox, { 1101, 547, 73, 157 } },
    { "outputdrive", "DRIVE", "0", "100", false, true,
      "Adds a separate output-stage drive beyond the Zi3-R controls.", outputBox, { 1182, 547, 73, 157 } },
};

/** Button texts. */
inline constexpr const char* oddText = "ODD";      // Harmonics Mode, in the HARMONICS EXTENSION box
inline constexpr const char* evenText = "EVEN";
inline constexpr const char* monoOnText = "ON";    // Mono Maker, in the MONO MAKER box
inline constexpr const char* soloText = "SOLO";    // Mono Maker Solo, beside it
inline constexpr const char* hqText = "HQ";        // High Quality 4x, in the header
inline constexpr const char* bypassText = "BYPASS"; // never shown: the bypass switch is a settings-menu item

/** The settings menu's two switches (UTF-8: the first holds the multiplication sign). */
inline constexpr const char* oversamplingMenuItem = "High Quality 4\xc3\x97 Oversampling";
inline constexpr const char* bypassMenuItem = "Bypass Processing";

/** Where a parameter without a knob is switched. */
struct SwitchDefinition
{
    const char* paramId;
    const char* box;      // the module box; nullptr for the header or the settings menu
    const char* text;     // the button's text, or the settings-menu item
    const char* onText;   // a second button that selects the value 1 (EVEN), else nullptr
    bool inSettingsMenu;  // the switch is a settings-menu item, not a button
};

inline constexpr std::array<SwitchDefinition, 5> switches { {
    { "harmonicsmode", harmonicsBox, oddText, evenText, false },
    { "monobasson", monoMakerBox, monoOnText, nullptr, false },
    { "monobassolo", monoMakerBox, soloText, nullptr, false },
    { "oversample", nullptr, hqText, nullptr, false },
    { "bypass", nullptr, bypassMenuItem, nullptr, true },
} };
/** Parameters with no control on the panel, and the box whose stage they belong to. */
struct HostOnlyDefinition
{
    const char* paramId;
    const char* box;
};

inline constexpr std::array<HostOnlyDefinition, 1> hostOnly { {
    { "ceiling", outputBox }, // the soft ceiling ends the OUTPUT stage
} };

/** The module box a parameter belongs to: the box of its knob or switch, or of its stage where the panel has no
    control for it; nullptr for the header and settings-menu switches (High Quality 4x, Bypass) and unknown IDs. */
constexpr const char* boxOf (std::string_view paramId)
{
    for (const auto& k : knobs)
        if (paramId == k.paramId)
            return k.box;
    for (const auto& s : switches)
        if (paramId == s.paramId)
            return s.box;
    for (const auto& h : hostOnly)
        if (paramId == h.paramId)
            return h.box;
    return nullptr;
}
} // namespace vivoravi::panel
