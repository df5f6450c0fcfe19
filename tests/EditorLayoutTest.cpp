// Editor frame: size rules, design-space mapping, component tree, knob placement and wiring.

#include "EditorTestAccess.h"

#include <gtest/gtest.h>

using vivoravi::test::EditorFixture;
using Access = EditorTestAccess;

namespace
{
// One worked window size: expected scale, origin of the design area in editor pixels, and mapped
// bounds of the menu button and the preset box.
struct WorkedSize
{
    int w, h;
    float scale;
    int ox, oy;
    juce::Rectangle<int> menu, preset;
};

// The 1600 x 800 row is wide for its height, so the scale follows the height and the spare width
// ends up in originX, 190.
const WorkedSize workedSizes[] = {
    { 1080, 638, 0.675f, 54, 32, { 107, 95, 20, 19 }, { 155, 108, 193, 21 } },
    { 1050, 620, 0.65625f, 52, 31, { 103, 93, 20, 18 }, { 150, 105, 188, 20 } },
    { 1440, 850, 0.9f, 72, 42, { 142, 127, 27, 25 }, { 207, 144, 257, 28 } },
    { 1800, 1063, 1.125f, 90, 53, { 178, 159, 34, 32 }, { 259, 180, 322, 35 } },
    { 1600, 800, 0.84705883f, 190, 40, { 256, 120, 25, 24 }, { 317, 136, 242, 26 } },
};
} // namespace

TEST (EditorLayout, WorkedWindowSizesGiveScaleOriginAndHeaderBounds)
{
    EditorFixture f;
    for (const auto& c : workedSizes)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // One fixture is reused, so each size also checks that resizing relayouts from scratch.
        f.editor->setSize (c.w, c.h);
        const auto m = f.editor->getMapping();
        EXPECT_FLOAT_EQ (m.scale, c.scale);
        EXPECT_EQ (m.originX, c.ox);
        EXPECT_EQ (m.originY, c.oy);
        EXPECT_EQ (Access::menuButton (*f.editor).getBounds(), c.menu);
        EXPECT_EQ (Access::presetBox (*f.editor).getBounds(), c.preset);
    }
}

TEST (EditorLayout, MappingEdgeCases)
{
    // Exactly 1.0 at 1600 x 945; the scale never drops below 0.1, even for an empty editor.
    const auto one = vivoravi::FaceplateMapping::forSize (1600, 945);
    // Compared exactly, not with FLOAT_EQ: the scale at this size must be precisely 1.
    EXPECT_EQ (one.scale, 1.0f);
    EXPECT_EQ (one.originX, 80);
    EXPECT_EQ (one.originY, 47);
    // At scale 1 mapping only adds the origin: 37 + 80 = 117 and 69 + 47 = 116.
    EXPECT_EQ (one.toEditor ({ 37, 69, 10, 10 }).getTopLeft(), juce::Point<int> (117, 116));

    const auto tiny = vivoravi::FaceplateMapping::forSize (0, 0);
    EXPECT_FLOAT_EQ (tiny.scale, 0.1f);
    EXPECT_EQ (tiny.originX, -72);
    EXPECT_EQ (tiny.originY, -42);

    // Widening without growing taller keeps the scale and only moves the origin.
    const auto narrow = vivoravi::FaceplateMapping::forSize (1440, 800);
    const auto wide = vivoravi::FaceplateMapping::forSize (1700, 800);
    EXPECT_EQ (narrow.scale, wide.scale);
    EXPECT_EQ (narrow.originY, wide.originY);
    // Both sizes are limited by the height, so the extra 260 pixels of width split into 130 on
    // each side.
    EXPECT_EQ (wide.originX - narrow.originX, 130);
    const auto initial = vivoravi::FaceplateMapping::forSize (1080, 638);

    // Position and size are rounded separately, halves to even: at s = 0.675 the design x 78
    // gives 52.65 -> 53 and the width 30 gives 20.25 -> 20.
    EXPECT_EQ (initial.toEditor ({ 78, 94, 30, 28 }), juce::Rectangle<int> (107, 95, 20, 19));
    // Inverse mapping returns the design rectangle for a mapped one at scale 1.
    EXPECT_EQ (one.toDesign (one.toEditor ({ 1086, 98, 27, 22 })), juce::Rectangle<int> (1086, 98, 27, 22));
}

TEST (EditorLayout, SizeRulesAndNoCornerResizer)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Initial size, inside the allowed range.
    EXPECT_EQ (e.getWidth(), 1080);
    EXPECT_EQ (e.getHeight(), 638);
    EXPECT_TRUE (e.isResizable());
    auto* c = e.getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 1050);
    EXPECT_EQ (c->getMinimumHeight(), 620);
    EXPECT_EQ (c->getMaximumWidth(), 1800);
    EXPECT_EQ (c->getMaximumHeight(), 1063);
    // 0.0 means no fixed aspect ratio, so the faceplate mapping, not the constrainer, handles
    // proportions.
    EXPECT_EQ (c->getFixedAspectRatio(), 0.0);
    // Resizing is left to the host window; no child may be a corner resizer.
    for (auto* child : e.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
}

TEST (EditorLayout, ComponentTreeInZOrder)
{
    EditorFixture f;
    auto& e = *f.editor;

    const char* knobOrder[] = { "input", "bassamount", "basscomp", "clarityfreq", "clarity", "midfocus", "airfreq",
                                "air", "width", "drive", "harmonicsamount", "monobass", "output", "mix", "outputdrive" };
    // Each knob owns three consecutive children, caption, read-out and slider, so knob i starts at
    // index 3 * i.
    for (int i = 0; i < 15; ++i)
    {
        auto* k = Access::knob (e, knobOrder[i]);
        ASSERT_NE (k, nullptr) << knobOrder[i];
        // The knob list must be in the same order as the child components.
        EXPECT_EQ (Access::knobs (e)[(size_t) i].get(), k);
        EXPECT_EQ (e.getChildComponent (3 * i), &k->captionLabel);
        EXPECT_EQ (e.getChildComponent (3 * i + 1), &k->valueLabel);
        EXPECT_EQ (e.getChildComponent (3 * i + 2), &k->slider);
        EXPECT_EQ (k->slider.getName(), knobOrder[i]);
    }

    struct Expected { const char* name; const char* text; };
    // The 15 children after the knob components, starting at index 45; an entry without text only
    // checks the name.
    const Expected rest[] = { { "", nullptr },  // presetBox
                              { "Menu", nullptr }, { "Previous preset", nullptr }, { "Next preset", nullptr },
                              { "Undo", nullptr }, { "Redo", nullptr }, { "Settings", nullptr },
                              { "ai-analysis", "IA" }, { "A", "A" }, { "B", "B" }, { "harmonics-odd", "ODD" },
                              { "EVEN", "EVEN" }, { "header-hq", "HQ" }, { "mono-bass-toggle", "ON" },
                              { "mono-bass-solo", "SOLO" } };
    for (int i = 0; i < (int) std::size (rest); ++i)
    {
        auto* child = e.getChildComponent (45 + i);
        ASSERT_NE (child, nullptr);
        // The failure message gives the position counting from one.
        EXPECT_EQ (child->getName(), rest[i].name) << "z " << 46 + i;
        EXPECT_TRUE (child->isVisible());
        if (rest[i].text != nullptr)
        {
            auto* b = dynamic_cast<juce::Button*> (child);
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (b->getButtonText(), rest[i].text);
        }
    }
    EXPECT_EQ (e.getChildComponent (45), &Access::presetBox (e));

    // The only further child is the (hidden) tooltip window, owned by the editor.
    ASSERT_NE (Access::tooltipWindow (e), nullptr);
    EXPECT_EQ (Access::tooltipWindow (e)->getParentComponent(), &e);
    // 45 knob children, 15 further controls and the tooltip window make 61.
    EXPECT_EQ (e.getNumChildComponents(), 61);
}

TEST (EditorLayout, BypassToggleIsHiddenWithoutBoundsAndFollowsParameter)
{
    EditorFixture f;
    auto& bypass = Access::bypassButton (*f.editor);
    EXPECT_FALSE (bypass.isVisible());
    // The bypass button is never added as a child, so it cannot be seen or clicked.
    EXPECT_EQ (bypass.getParentComponent(), nullptr);
    EXPECT_TRUE (bypass.getBounds().isEmpty());
    EXPECT_EQ (bypass.getName(), "BYPASS");

    for (const float v : { 1.0f, 0.0f, 1.0f })
    {
        vivoravi::test::setParam (*f.processor, "bypass", v);
        // The toggle tracks the parameter, treating values of 0.5 and above as on.
        EXPECT_EQ (bypass.getToggleState(), v >= 0.5f);
    }
}

TEST (EditorLayout, UndoButtonsStartDisabledAndHistoryDoesNotSurviveReopening)
{
    EditorFixture f;
    EXPECT_FALSE (Access::undoButton (*f.editor).isEnabled());
    EXPECT_FALSE (Access::redoButton (*f.editor).isEnabled());

    // A gesture on a knob records a point and enables Undo ...
    Access::knob (*f.editor, "width")->slider.onDragStart();
    EXPECT_EQ (Access::undoStack (*f.editor).size(), 1u);
    EXPECT_TRUE (Access::undoButton (*f.editor).isEnabled());

    // ... which is gone after closing and reopening the window.
    f.editor.reset (dynamic_cast<KarvoSonicAudioProcessorEditor*> (f.processor->createEditor()));
    EXPECT_TRUE (Access::undoStack (*f.editor).empty());
    EXPECT_TRUE (Access::redoStack (*f.editor).empty());
    EXPECT_FALSE (Access::undoButton (*f.editor).isEnabled());
    EXPECT_FALSE (Access::redoButton (*f.editor).isEnabled());
}

//==============================================================================
TEST (EditorLayout, WorkedKnobPlacementsAtInitialSize)
{
    EditorFixture f;
    auto& e = *f.editor;
    // A design rectangle for each element, mapped at the initial 0.675 scale.
    struct Row { const char* id; int element; juce::Rectangle<int> bounds; };   // 0 caption, 1 slider, 2 value
    const Row rows[] = {
        { "input", 1, { 115, 173, 98, 84 } },
        { "input", 2, { 115, 257, 98, 12 } },
        { "clarityfreq", 0, { 495, 185, 72, 9 } },
        { "clarityfreq", 1, { 495, 194, 72, 107 } },
        { "clarityfreq", 2, { 495, 301, 72, 12 } },
        { "air", 0, { 737, 363, 88, 9 } },
        { "air", 1, { 737, 272, 88, 90 } },
    };
    for (const auto& r : rows)
    {
        auto* k = Access::knob (e, r.id);
        juce::Component* c = r.element == 0 ? (juce::Component*) &k->captionLabel
                           : r.element == 1 ? (juce::Component*) &k->slider : (juce::Component*) &k->valueLabel;
        EXPECT_EQ (c->getBounds(), r.bounds) << r.id << " element " << r.element;
    }
}

TEST (EditorLayout, CaptionAndReadOutVisibility)
{
    EditorFixture f;
    auto& e = *f.editor;
    const auto m = e.getMapping();
    for (auto& k : Access::knobs (e))
    {
        SCOPED_TRACE (k->paramId);
        // A caption is shown only when it has text.
        const bool hasCaption = k->captionLabel.getText().isNotEmpty();
        EXPECT_EQ (k->captionLabel.isVisible(), hasCaption);
        // The read-out follows the knob's showValue flag.
        EXPECT_EQ (k->valueLabel.isVisible(), k->showValue);
    }

    // Captionless knobs start their slider at the top of their rectangle (input at design y 209);
    // air and drive put the caption under the knob and hide the read-out: 14 units shorter sliders.
    EXPECT_EQ (Access::knob (e, "input")->slider.getY(), m.toEditor ({ 0, 209, 1, 1 }).getY());
    for (const auto& [id, rect] : { std::pair<const char*, juce::Rectangle<int>> { "air", { 1012, 356, 130, 148 } },
                                    { "drive", { 96, 541, 160, 162 } } })
    {
        auto* k = Access::knob (e, id);
        EXPECT_TRUE (k->captionBelow);
        EXPECT_FALSE (k->valueLabel.isVisible());
        // The slider takes the rectangle minus its bottom 14 units, and the caption gets exactly
        // those 14 units.
        EXPECT_EQ (k->slider.getBounds(), m.toEditor (rect.withHeight (rect.getHeight() - 14)));
        EXPECT_EQ (k->captionLabel.getBounds(), m.toEditor (rect.withTrimmedTop (rect.getHeight() - 14)));
    }
}

TEST (EditorLayout, ShortKnobRectangleGivesMinimumSliderHeight)
{
    EditorFixture f;
    auto& e = *f.editor;
    // 60 - 14 (caption) - 18 (read-out) = 28 units, raised to 52; an unknown identifier is ignored.
    e.layoutKnob ("mix", { 100, 100, 73, 60 });
    // The slider starts 14 units below the rectangle's top, under the caption row.
    EXPECT_EQ (Access::knob (e, "mix")->slider.getBounds(), e.mapToEditor ({ 100, 114, 73, 52 }));

    // "ceiling" has no knob: laying it out moves nothing.
    const auto boundsOfAllKnobs = [&e]
    {
        juce::Array<juce::Rectangle<int>> all;
        for (auto& k : Access::knobs (e))
            all.addArray ({ k->slider.getBounds(), k->captionLabel.getBounds(), k->valueLabel.getBounds() });
        return all;
    };
    const auto before = boundsOfAllKnobs();
    e.layoutKnob ("ceiling", { 0, 0, 10, 10 });
    EXPECT_EQ (boundsOfAllKnobs(), before);
}

TEST (EditorLayout, KnobsAreAttachedWithHelpTextsAndRotaryRange)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (auto& k : Access::knobs (e))
    {
        SCOPED_TRACE (k->paramId);
        auto* param = f.processor->parameters.getParameter (k->paramId);
        ASSERT_NE (param, nullptr);
        const auto range = f.processor->parameters.getParameterRange (k->paramId);
        // The slider's range and current value must mirror the parameter attached to it.
        EXPECT_EQ (k->slider.getMinimum(), range.start);
        EXPECT_EQ (k->slider.getMaximum(), range.end);
        EXPECT_NEAR (k->slider.getValue(), range.convertFrom0to1 (param->getValue()), 1e-4);
        // Double-click returns to the parameter's default, converted from its normalised form.
        EXPECT_NEAR (k->slider.getDoubleClickReturnValue(), range.convertFrom0to1 (param->getDefaultValue()), 1e-4);
        EXPECT_TRUE (k->slider.isDoubleClickReturnEnabled());
        EXPECT_EQ (k->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_NEAR (k->slider.getRotaryParameters().startAngleRadians, 3.7070792, 1e-5);
        EXPECT_NEAR (k->slider.getRotaryParameters().endAngleRadians, 8.859291, 1e-5);
        EXPECT_TRUE (k->slider.getRotaryParameters().stopAtEnd);
        EXPECT_TRUE (k->slider.getTooltip().isNotEmpty());
        // All three parts of a knob share one tooltip.
        EXPECT_EQ (k->captionLabel.getTooltip(), k->slider.getTooltip());
        EXPECT_EQ (k->valueLabel.getTooltip(), k->slider.getTooltip());
        // The read-out uses the same formatter as the rest of the editor.
        EXPECT_EQ (k->valueLabel.getText(), vivoravi::formatKnobValue (k->paramId, k->slider.getValue()));
    }
    EXPECT_EQ (Access::knob (e, "monobass")->slider.getTooltip(), "Centers stereo bass below this frequency.");
    EXPECT_EQ (Access::knob (e, "clarityfreq")->captionLabel.getText(), "MID-HI TUNE");
    EXPECT_EQ (Access::knob (e, "bassamount")->minText, "SOFT");
    EXPECT_EQ (Access::knob (e, "clarityfreq")->maxText, "1.1k");
}

TEST (EditorLayout, DoubleClickResetsToDefaultAndRecordsOneUndoPoint)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Moves basscomp away from its default so the reset has something to undo.
    vivoravi::test::setParam (*f.processor, "basscomp", 63.0f);
    auto& slider = Access::knob (e, "basscomp")->slider;
    ASSERT_NEAR (slider.getValue(), 63.0, 1e-3);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The click count of 2 makes this a double-click event, delivered straight to the slider.
    const juce::MouseEvent click (source, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, centre, now, 2, false);
    slider.mouseDoubleClick (click);

    // The default of basscomp is 8, shown as "8 %".
    EXPECT_NEAR (f.processor->parameters.getRawParameterValue ("basscomp")->load(), 8.0f, 1e-4);
    EXPECT_EQ (Access::knob (e, "basscomp")->valueLabel.getText(), "8 %");
    // The reset records exactly one undo point, not one per intermediate value.
    ASSERT_EQ (Access::undoStack (e).size(), 1u);
    EXPECT_NEAR (Access::undoStack (e)[0][3], 63.0f, 1e-4);   // the state before the reset
}

TEST (EditorLayout, ValueChangeUpdatesReadOutAndMarksCustomOnlyAfterStartUp)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& box = Access::presetBox (e);
    // The selector starts on entry 1.
    ASSERT_EQ (box.getSelectedId(), 1);

    vivoravi::test::setParam (*f.processor, "input", -3.456f);
    // Read-outs show one decimal place: -3.456 becomes "-3.5 dB".
    EXPECT_EQ (Access::knob (e, "input")->valueLabel.getText(), "-3.5 dB");
    EXPECT_EQ (box.getSelectedId(), 1) << "start-up period: automation leaves the selector alone";

    // Ticks past the start-up period; after that a parameter change switches the selector.
    f.tick (4);
    vivoravi::test::setParam (*f.processor, "air", 55.0f);
    EXPECT_EQ (Access::knob (e, "air")->valueLabel.getText(), "55 %") << "hidden read-outs are still kept";
    // After start-up the change moves the selector to entry 5.
    EXPECT_EQ (box.getSelectedId(), 5);
}
