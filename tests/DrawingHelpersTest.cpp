/*
 * Tests for the drawing helpers and the embedded artwork: module-title layout and painting, text
 * drawing, the screw, the segmented level meter, transparent-border trimming and the generated
 * resource tables. Drawing tests paint into a test Canvas whose renderer records each operation
 * and glyph, so a test can check what was asked for and also which pixels ended up lit. Resource
 * tests compare the embedded data with the files under assets and with the report the generator
 * writes there.
 */
#include "DrawingHelpers.h"
#include "GraphicsTestSupport.h"
#include "TALVEXVisualAssets.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

using namespace vivoravi;
using vivoravi::test::Canvas;
using vivoravi::test::DrawOp;

namespace
{
// ---------------------------------------------------------------------------------------------- titles

struct TitleCase
{
    // One row per box width; each expected value is relative to the box's left edge, so the same
    // row works at any x.
    const char* title;
    int width;
    // Together the rows encode the layout: the title is centred with truncating division, each
    // rule starts 18 units in from the box edge and stops 8 units short of the title.
    int titleWidth, titleOffset;   // expected tw and tx - x
    int leftFrom, leftTo;          // rule extents relative to x; from == to means no rule
    int rightFrom, rightTo;
    // Lets gtest name a failing parameter by its title and width instead of dumping raw bytes.
    friend std::ostream& operator<< (std::ostream& os, const TitleCase& c) { return os << '"' << c.title << "\" w " << c.width; }
};

class ModuleTitleLayoutTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P (ModuleTitleLayoutTest, TitleWidthPositionAndRules)
{
    const auto& c = GetParam();
    // A non-zero origin catches any code that returns box-relative instead of absolute
    // coordinates.
    const int x = 37, y = 190;
    const auto layout = drawing::layoutModuleTitle ({ x, y, c.width, 180 }, c.title);

    EXPECT_EQ (layout.titleWidth, c.titleWidth);
    EXPECT_EQ (layout.titleX, x + c.titleOffset);

    // Checks one rule: an empty rectangle when the row expects none, otherwise a one-unit-high
    // strip at y + 25 spanning [x + from, x + to).
    const auto expectRule = [&] (juce::Rectangle<int> rule, int from, int to, const char* side)
    {
        SCOPED_TRACE (side);
        if (from == to)
        {
            EXPECT_TRUE (rule.isEmpty()) << rule.toString();
            return;
        }
        EXPECT_EQ (rule, juce::Rectangle<int> (x + from, y + 25, to - from, 1));
    };
    expectRule (layout.leftRule, c.leftFrom, c.leftTo, "left");
    expectRule (layout.rightRule, c.rightFrom, c.rightTo, "right");
}

// Trace for "INPUT" at 159: (159 - 58) / 2 = 50, so the left rule runs 18..42 (50 - 8) and the
// right one 116 (50 + 58 + 8) .. 141 (159 - 18).
INSTANTIATE_TEST_SUITE_P (Boxes, ModuleTitleLayoutTest, ::testing::Values (
    // The standard case: "INPUT" on a 159-unit box.
    TitleCase { "INPUT", 159, 58, 50, 18, 42, 116, 141 },
    // 112 units: 27 units free on each side leave 1-unit rules.
    TitleCase { "INPUT", 112, 58, 27, 18, 19, 93, 94 },
    // 111 units: the truncating division leaves 26 units on the left (no rule) and 27 on the right.
    TitleCase { "INPUT", 111, 58, 26, 0, 0, 92, 93 },
    // 110 units: 26 units on both sides, no rules at all.
    TitleCase { "INPUT", 110, 58, 26, 0, 0, 0, 0 },
    // A long title on a narrow box is limited to w - 36 and leaves exactly 18 units per side.
    TitleCase { "BASS COMPRESSOR", 100, 64, 18, 0, 0, 0, 0 },
    // A box narrower than 36 units gives a negative title width and still no rules.
    TitleCase { "INPUT", 30, -6, 18, 0, 0, 0, 0 }));

// Checks that painting agrees with layoutModuleTitle, at a width with rules on both sides and at
// one with only a right rule.
TEST (ModuleTitle, PaintsOneUnitRulesExactlyWhereTheLayoutPutsThem)
{
    for (const int width : { 159, 111 })
    {
        SCOPED_TRACE (width);
        const int x = 10, y = 4;
        Canvas canvas (200, 60);
        drawing::drawModuleTitle (canvas.g, { x, y, width, 50 }, "INPUT");
        const auto layout = drawing::layoutModuleTitle ({ x, y, width, 50 }, "INPUT");

        // Scan the rule row outside the title's own box: lit pixels must be exactly the rules.
        for (int px = 0; px < 200; ++px)
        {
            // The title's own columns are skipped because glyph ink may reach the rule row there.
            if (px >= layout.titleX && px < layout.titleX + layout.titleWidth)
                continue;
            const bool inRule = layout.leftRule.contains (px, y + 25) || layout.rightRule.contains (px, y + 25);
            // Rule pixels carry alpha 0xb2; the two neighbouring rows must stay empty, which pins
            // the rule to exactly one pixel of height.
            EXPECT_EQ (canvas.pixel (px, y + 25).getAlpha(), inRule ? 0xb2 : 0) << "x " << px;
            EXPECT_EQ (canvas.pixel (px, y + 24).getAlpha(), 0) << "x " << px;
            EXPECT_EQ (canvas.pixel (px, y + 26).getAlpha(), 0) << "x " << px;
        }

        // The title itself: cream glyphs in a 12.5-unit light font, inside (tx, y + 13, tw, 23).
        const auto glyphs = canvas.renderer.glyphs();
        // One glyph per letter of "INPUT".
        ASSERT_EQ (glyphs.size(), 5u);
        for (const auto& glyph : glyphs)
        {
            EXPECT_TRUE (glyph.isColour (0xffeee7d9));
            EXPECT_FLOAT_EQ (glyph.font.getHeight(), 12.5f);
            EXPECT_EQ (glyph.font.getTypefaceStyle(), "Light");
            EXPECT_GE (glyph.bounds.getX(), (float) layout.titleX);
            EXPECT_LT (glyph.bounds.getX(), (float) (layout.titleX + layout.titleWidth));
            // The bounds of each glyph must start below y + 13 and above y + 36, inside the
            // 23-unit title box.
            EXPECT_GT (glyph.bounds.getY(), (float) (y + 13));
            EXPECT_LT (glyph.bounds.getY(), (float) (y + 36));
        }
    }
}

// ---------------------------------------------------------------------------------------------- text

TEST (DrawText, UsesTheRequestedColourHeightStyleAndJustification)
{
    Canvas canvas (200, 40);
    // The area is the right half of a 200-wide canvas, so any ink at x below 150 means the
    // justification was ignored.
    drawing::drawText (canvas.g, "GAIN", { 100, 0, 100, 40 }, 17.0f, juce::Colour (0xff8eb66c),
                       juce::Justification::centredRight, "Bold");

    const auto glyphs = canvas.renderer.glyphs();
    ASSERT_EQ (glyphs.size(), 4u);
    for (const auto& glyph : glyphs)
    {
        EXPECT_TRUE (glyph.isColour (0xff8eb66c));
        EXPECT_FLOAT_EQ (glyph.font.getHeight(), 17.0f);
        EXPECT_EQ (glyph.font.getTypefaceStyle(), "Bold");
        // No typeface name is passed, so the default sans-serif face must be used.
        EXPECT_EQ (glyph.font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }

    // Right-justified: nothing in the left half of the area, ink close to its right edge.
    const auto inked = canvas.image.getBounds().getIntersection ({ 100, 0, 100, 40 });
    // Stays -1 if nothing is inked, which then fails the check at the end.
    int rightmost = -1;
    for (int y = inked.getY(); y < inked.getBottom(); ++y)
        for (int x = inked.getX(); x < inked.getRight(); ++x)
            if (canvas.pixel (x, y).getAlpha() > 0)
            {
                EXPECT_GE (x, 150);
                rightmost = std::max (rightmost, x);
            }
    // Right justification puts the last ink within ten pixels of the area's right edge at 200.
    EXPECT_GE (rightmost, 190);
}

// ---------------------------------------------------------------------------------------------- screw

TEST (Screw, DarkCentreBrightSlotAndTopLeftLight)
{
    Canvas canvas (40, 40);
    const float cx = 20.0f, cy = 20.0f;
    // The screw is centred in a 40 x 40 canvas so the whole head fits with a margin.
    drawing::drawScrew (canvas.g, { cx, cy });

    // Outside the 18-unit head nothing is drawn.
    for (auto [x, y] : { std::pair { 9, 20 }, { 31, 20 }, { 20, 9 }, { 20, 31 }, { 12, 12 } })
        EXPECT_EQ (canvas.pixel (x, y).getAlpha(), 0) << x << "," << y;

    // The recess is near-black away from the slot; the slot through the centre is pale.
    EXPECT_TRUE (test::rgbNear (canvas.pixel (20, 15), juce::Colour (0xff080705), 4));
    EXPECT_TRUE (test::rgbNear (canvas.pixel (20, 24), juce::Colour (0xff080705), 4));
    // Worked case (17, 21): 17.5 - 20 = -2.5, times 5/8 gives -1.5625, so y = 21.56 and row 21
    // lies on the slot.
    for (auto [x, y] : { std::pair { 17, 21 }, { 22, 18 } }) // on the slot, y = cy - (x + 0.5 - cx) * 5 / 8
        EXPECT_GT (canvas.pixel (x, y).getBrightness(), 0.5f) << x << "," << y;

    // The rim between radius 6.5 and 9 is lit from the top-left.
    const auto upperLeft = canvas.pixel (14, 14), lowerRight = canvas.pixel (25, 25);
    // The rim is fully opaque, so the brightness comparison is not skewed by blending with the
    // empty background.
    EXPECT_EQ (upperLeft.getAlpha(), 0xff);
    EXPECT_GT (upperLeft.getBrightness(), lowerRight.getBrightness() + 0.1f);
}

// ---------------------------------------------------------------------------------------------- meter

struct MeterCase
{
    // Input level passed to both drawSegmentedMeterBar and meterLitSegments.
    float level;
    // Expected count of lit segments, 0 to 20.
    int lit;
    friend std::ostream& operator<< (std::ostream& os, const MeterCase& c) { return os << "level " << c.level << " lit " << c.lit; }
};

class MeterLitCountTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P (MeterLitCountTest, LightsSegmentsFromTheBottomWithAmberOnTop)
{
    // Copied rather than referenced because the struct is two scalars.
    const auto c = GetParam();
    const juce::Rectangle<float> area (4.0f, 6.0f, 12.0f, 88.0f);
    Canvas canvas (20, 100);
    drawing::drawSegmentedMeterBar (canvas.g, area, c.level);

    // The counting helper and the painter must agree; both are checked from the same level.
    EXPECT_EQ (drawing::meterLitSegments (c.level), c.lit);

    // Background and frame are always drawn, before any segment.
    const auto paths = canvas.renderer.opsOfKind (DrawOp::Kind::path);
    ASSERT_GE (paths.size(), 2u);
    EXPECT_TRUE (paths[0].isColour (0xff07080b));
    EXPECT_EQ (paths[0].bounds, area);
    EXPECT_TRUE (paths[1].isColour (0x8c62513b));
    // Exactly one path per lit segment, so unlit segments are not drawn at all and show the
    // background.
    EXPECT_EQ (paths.size(), 2u + (size_t) c.lit);

    // Probe the middle of every segment slot, computed from the bar alone: 20 slots of 3.26 units
    // separated by 1.2-unit gaps, counted from the bottom edge.
    for (int i = 1; i <= 20; ++i)
    {
        // Slot pitch is 3.26 + 1.2 = 4.46; for segment 1 the probe is 1.63 above the bottom edge
        // at 94, i.e. y 92.37, row 92.
        const float centreY = area.getBottom() - (float) (i - 1) * 4.46f - 1.63f;
        const auto px = canvas.pixel (10, (int) std::floor (centreY));
        SCOPED_TRACE ("segment " + std::to_string (i));
        if (i <= c.lit)
            EXPECT_EQ (px.getARGB(), i >= 19 ? 0xffe0b34fu : 0xff8eae67u);
        else
            EXPECT_EQ (px.getARGB(), 0xff07080bu);
    }
}

// Worked cases: 0.9 lights 18, 0.95 lights 19, 1.0 and above cap at 20; 0.02 still lights nothing
// and 0.03 lights one; negative and NaN give 0, infinity gives 20.
INSTANTIATE_TEST_SUITE_P (Levels, MeterLitCountTest, ::testing::Values (
    MeterCase { 0.9f, 18 }, MeterCase { 0.95f, 19 }, MeterCase { 1.0f, 20 }, MeterCase { 1.7f, 20 },
    MeterCase { 0.0f, 0 }, MeterCase { -0.5f, 0 }, MeterCase { 0.02f, 0 }, MeterCase { 0.03f, 1 },
    MeterCase { std::numeric_limits<float>::infinity(), 20 },
    MeterCase { std::numeric_limits<float>::quiet_NaN(), 0 }));

// Twenty 3.26-unit segments plus nineteen 1.2-unit gaps make 65.2 + 22.8 = 88, exactly the bar's
// height.
TEST (MeterGeometry, TwentySegmentsOf326UnitsFillAn88UnitBarExactly)
{
    const juce::Rectangle<float> area (3.0f, 10.0f, 9.0f, 88.0f);
    Canvas canvas (20, 110);
    drawing::drawSegmentedMeterBar (canvas.g, area, 1.0f);

    auto paths = canvas.renderer.opsOfKind (DrawOp::Kind::path);
    // Level 1.0 lights every segment: background, frame and 20 segment paths.
    ASSERT_EQ (paths.size(), 22u);
    // Dropping background and frame leaves the segments, bottom segment first.
    paths.erase (paths.begin(), paths.begin() + 2);

    for (size_t k = 0; k < paths.size(); ++k)
    {
        const auto& seg = paths[k].bounds;
        SCOPED_TRACE ("segment " + std::to_string (k + 1));
        EXPECT_NEAR (seg.getHeight(), 3.26f, 1e-4f);
        // The bar starts at x 3 and is 9 wide; the 1.5-unit inset on each side gives x 4.5 and
        // width 6.
        EXPECT_NEAR (seg.getX(), 4.5f, 1e-4f);
        EXPECT_NEAR (seg.getWidth(), 6.0f, 1e-4f);
        if (k > 0) // 1.2-unit gap to the segment below
        {
            // The previous entry is the segment below, so its top minus this segment's bottom is
            // the gap.
            EXPECT_NEAR (paths[k - 1].bounds.getY() - seg.getBottom(), 1.2f, 1e-4f);
        }
    }
    // First segment sits on the bottom edge and the last reaches the top edge, leaving no slack at
    // either end.
    EXPECT_NEAR (paths.front().bounds.getBottom(), area.getBottom(), 1e-4f);
    EXPECT_NEAR (paths.back().bounds.getY(), area.getY(), 1e-4f);
}

TEST (MeterGeometry, ShortBarKeepsAOneUnitSegmentHeight)
{
    // The nineteen 1.2-unit gaps already take 22.8 of the 30 units, yet each segment is expected
    // to stay 1 unit high.
    const juce::Rectangle<float> area (0.0f, 0.0f, 6.0f, 30.0f);
    for (int i : { 1, 20 })
        EXPECT_FLOAT_EQ (drawing::meterSegmentBounds (area, i).getHeight(), 1.0f);
    // Width clamps at zero on a bar narrower than its 1.5-unit insets.
    EXPECT_FLOAT_EQ (drawing::meterSegmentBounds ({ 0.0f, 0.0f, 2.0f, 88.0f }, 1).getWidth(), 0.0f);
}

// ---------------------------------------------------------------------------------------------- trimming

TEST (TrimTransparentBorder, ImagesThatStayUnchangedShareTheirPixels)
{
    juce::Image transparent (juce::Image::ARGB, 20, 10, true);
    // Even an all-black RGB image must come back untouched, because the trim only looks at alpha.
    juce::Image rgb (juce::Image::RGB, 20, 10, true); // RGB black has no alpha channel to trim by
    juce::Image edgeToEdge (juce::Image::ARGB, 20, 10, true);
    // Opaque pixels in two opposite corners make the bounding box the whole image.
    edgeToEdge.setPixelAt (0, 0, juce::Colours::white);
    edgeToEdge.setPixelAt (19, 9, juce::Colours::white);

    for (const auto* image : { &transparent, &rgb, &edgeToEdge })
    {
        const auto result = drawing::trimTransparentBorder (*image);
        // juce::Image equality compares the shared pixel data, so this proves no copy or
        // subsection was made.
        EXPECT_TRUE (result == *image); // same pixel data object
        EXPECT_EQ (result.getBounds(), image->getBounds());
    }

    // A null image gives an invalid result rather than an empty view.
    EXPECT_FALSE (drawing::trimTransparentBorder (juce::Image()).isValid());
}

TEST (TrimTransparentBorder, CropsToPixelsWithAlpha13OrMoreAndSharesPixels)
{
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    // An opaque 5 x 5 block at x 5..9, y 3..7.
    for (int y = 3; y < 8; ++y)
        for (int x = 5; x < 10; ++x)
            image.setPixelAt (x, y, juce::Colours::black);
    image.setPixelAt (1, 1, juce::Colours::white.withAlpha ((juce::uint8) 12));  // below the threshold
    image.setPixelAt (28, 18, juce::Colours::white.withAlpha ((juce::uint8) 12));
    // This single alpha-13 pixel, not the block, sets the right and bottom edges of the crop.
    image.setPixelAt (20, 15, juce::Colours::white.withAlpha ((juce::uint8) 13)); // just visible

    auto trimmed = drawing::trimTransparentBorder (image);
    ASSERT_TRUE (trimmed.isValid());
    EXPECT_EQ (trimmed.getWidth(), 16);  // x 5 .. 20
    EXPECT_EQ (trimmed.getHeight(), 13); // y 3 .. 15
    // The view's origin maps to source (5, 3), the block's top-left corner.
    EXPECT_EQ (trimmed.getPixelAt (0, 0).getARGB(), 0xff000000u);
    // View (15, 12) is source (20, 15), the alpha-13 pixel.
    EXPECT_EQ (trimmed.getPixelAt (15, 12).getAlpha(), 13);

    // A view, not a copy: writing through the trimmed image changes the source.
    trimmed.setPixelAt (2, 2, juce::Colours::red);
    // View (2, 2) plus the origin (5, 3) is source (7, 5).
    EXPECT_EQ (image.getPixelAt (7, 5).getARGB(), juce::Colours::red.getARGB());
}

TEST (TrimTransparentBorder, SinglePixelInTheInteriorGivesAOnePixelView)
{
    juce::Image image (juce::Image::ARGB, 9, 9, true);
    image.setPixelAt (4, 6, juce::Colours::white);
    const auto trimmed = drawing::trimTransparentBorder (image);
    // Bounds of the view start at zero even though the pixel sits at (4, 6) in the source.
    EXPECT_EQ (trimmed.getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (trimmed.getPixelAt (0, 0).getARGB(), 0xffffffffu);
}

// ---------------------------------------------------------------------------------------------- resources

std::filesystem::path assetsDir() { return std::filesystem::path (VIVORAVI_SOURCE_DIR) / "assets"; }

// Expected facts for one asset file; the byte count and hash of a report line are parsed but not
// kept.
struct ReportedAsset { int width, height; juce::String mode; juce::Rectangle<int> bbox; };

// The generator writes one line per file: name width height mode bytes bbox_x bbox_y bbox_w bbox_h sha256.
std::map<std::string, ReportedAsset> readAssetReport()
{
    // A missing or unreadable report leaves this map empty, which the caller's size check then
    // reports.
    std::map<std::string, ReportedAsset> out;
    std::ifstream in (assetsDir() / "asset_report.txt");
    std::string line;
    while (std::getline (in, line))
    {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string name, mode, sha;
        long bytes = 0;
        int w = 0, h = 0, bx = 0, by = 0, bw = 0, bh = 0;
        // A line is kept only if all ten fields parse; a later line with the same name replaces an
        // earlier one.
        if (fields >> name >> w >> h >> mode >> bytes >> bx >> by >> bw >> bh >> sha)
            out[name] = { w, h, juce::String (mode), { bx, by, bw, bh } };
    }
    return out;
}

juce::Image decodeResource (const char* resourceName)
{
    int size = 0;
    const char* data = TALVEXVisualAssets::getNamedResource (resourceName, size);
    // An unknown name gives a null pointer, which becomes an invalid image instead of a decode
    // attempt.
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory (data, size);
}

TEST (TrimTransparentBorder, ArtworkIsCroppedToTheBoundingBoxesTheGeneratorReports)
{
    const auto report = readAssetReport();
    // One report entry per embedded resource.
    ASSERT_EQ (report.size(), 5u);

    for (int i = 0; i < TALVEXVisualAssets::namedResourceListSize; ++i)
    {
        const std::string file = TALVEXVisualAssets::originalFilenames[i];
        SCOPED_TRACE (file);
        ASSERT_EQ (report.count (file), 1u);
        const auto& expected = report.at (file);

        const auto decoded = decodeResource (TALVEXVisualAssets::namedResourceList[i]);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), expected.width);
        EXPECT_EQ (decoded.getHeight(), expected.height);
        // Only images reported as RGBA may decode with an alpha channel.
        EXPECT_EQ (decoded.hasAlphaChannel(), expected.mode == "RGBA");

        const auto trimmed = drawing::trimTransparentBorder (decoded);
        // The trimmed view must have exactly the reported box's size; its own bounds always start
        // at zero.
        EXPECT_EQ (trimmed.getBounds(), expected.bbox.withZeroOrigin());
        if (expected.mode != "RGBA")
        {
            // Non-RGBA images have nothing to trim by and must come back as the same image.
            EXPECT_TRUE (trimmed == decoded);
            continue;
        }

        // The view starts at the reported corner: its first row and column hold visible pixels,
        // and the source pixel just outside it is transparent.
        EXPECT_EQ (trimmed.getPixelAt (3, 5), decoded.getPixelAt (expected.bbox.getX() + 3, expected.bbox.getY() + 5));
        // Alpha 13 is the visibility threshold from the synthetic tests; each edge row or column
        // needs at least one visible pixel, or the box would be too big.
        bool topRowVisible = false, leftColumnVisible = false;
        for (int x = 0; x < trimmed.getWidth(); ++x)
            topRowVisible |= trimmed.getPixelAt (x, 0).getAlpha() >= 13;
        for (int y = 0; y < trimmed.getHeight(); ++y)
            leftColumnVisible |= trimmed.getPixelAt (0, y).getAlpha() >= 13;
        EXPECT_TRUE (topRowVisible);
        EXPECT_TRUE (leftColumnVisible);
        EXPECT_LT (decoded.getPixelAt (expected.bbox.getX() - 1, expected.bbox.getCentreY()).getAlpha(), 13);

        // A dark, nearly opaque body in the middle.
        const auto centre = trimmed.getPixelAt (trimmed.getWidth() / 2, trimmed.getHeight() / 2);
        EXPECT_GE (centre.getAlpha(), 240);
        EXPECT_LT (centre.getBrightness(), 0.6f);
    }
}

TEST (VisualAssets, ResourceTablesListTheFiveImagesInOrder)
{
    const char* names[] = { "talvex_knob_cap_png", "talvex_button_skin_png", "talvex_icon_button_skin_png",
                            "talvex_worn_faceplate_texture_png", "talvex_soundsystem_backdrop_jpg" };
    const char* files[] = { "talvex_knob_cap.png", "talvex_button_skin.png", "talvex_icon_button_skin.png",
                            "talvex_worn_faceplate_texture.png", "talvex_soundsystem_backdrop.jpg" };

    ASSERT_EQ (TALVEXVisualAssets::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (TALVEXVisualAssets::namedResourceList[i], names[i]);
        EXPECT_STREQ (TALVEXVisualAssets::originalFilenames[i], files[i]);
        EXPECT_STREQ (TALVEXVisualAssets::getNamedResourceOriginalFilename (names[i]), files[i]);
    }
    // Lookup takes the resource name, not the original filename, so the filename itself is
    // unknown.
    EXPECT_EQ (TALVEXVisualAssets::getNamedResourceOriginalFilename ("talvex_knob_cap.png"), nullptr);
    EXPECT_EQ (TALVEXVisualAssets::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (VisualAssets, NamedResourcesHoldTheCommittedFilesByteForByte)
{
    for (int i = 0; i < TALVEXVisualAssets::namedResourceListSize; ++i)
    {
        const auto path = assetsDir() / TALVEXVisualAssets::originalFilenames[i];
        SCOPED_TRACE (path.string());

        std::ifstream in (path, std::ios::binary);
        const std::string onDisk ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE (onDisk.empty());

        // Starts at -1 so a call that never writes the size is caught.
        int size = -1;
        const char* data = TALVEXVisualAssets::getNamedResource (TALVEXVisualAssets::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        // Checks the size against both the filesystem's report and the bytes actually read.
        EXPECT_EQ ((size_t) size, std::filesystem::file_size (path));
        ASSERT_EQ ((size_t) size, onDisk.size());
        // Runs only after the sizes matched, so memcmp never reads past either buffer.
        EXPECT_EQ (std::memcmp (data, onDisk.data(), onDisk.size()), 0);
    }
}

TEST (VisualAssets, UnknownNamesGiveNullAndZeroSize)
{
    // A filename, an empty string, a name without suffix and an upper-case spelling all must fail.
    for (const char* name : { "talvex_button_skin.png", "", "talvex_button_skin", "TALVEX_BUTTON_SKIN_PNG" })
    {
        // A non-zero start value shows that a failed lookup writes 0 to the size.
        int size = 1234;
        EXPECT_EQ (TALVEXVisualAssets::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 1234;
    // A null name is handled the same way as an unknown one.
    EXPECT_EQ (TALVEXVisualAssets::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (VisualAssets, LookupIsByTheNamesHashAlone)
{
    // Replacing "ng" by "oH" keeps 31 * c1 + c2 and therefore the hash of the whole name.
    int expectedSize = 0, size = 0;
    // The real name's pointer and size are the reference for the altered name below.
    const char* expected = TALVEXVisualAssets::getNamedResource ("talvex_knob_cap_png", expectedSize);
    // Same data pointer for both names means no string comparison follows the hash match.
    EXPECT_EQ (TALVEXVisualAssets::getNamedResource ("talvex_knob_cap_poH", size), expected);
    EXPECT_EQ (size, expectedSize);
}
} // namespace
