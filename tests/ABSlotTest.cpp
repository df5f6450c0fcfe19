/*
 * Tests the processor's A/B slots. setABSlot captures the live parameter values into the active
 * slot and then loads the other slot, notifying the host of each change. captureABSnapshot stores
 * the live values without switching. Slot values follow the order of parameterIDs, which leaves
 * out bypass. The helpers compare the stored slots and the live parameters in that order.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
float value (KarvoSonicAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

size_t slotIndex (const char* id)
{
    const auto& ids = KarvoSonicAudioProcessor::parameterIDs;
    // If the id is missing, this returns ids.size(), which is one past the last slot position.
    return (size_t) (std::find_if (ids.begin(), ids.end(), [id] (auto* s) { return std::strcmp (s, id) == 0; }) - ids.begin());
}

/** A distinct in-range value for every slot parameter, so that a position mix-up shows. */
std::vector<float> distinctValues (KarvoSonicAudioProcessor& p)
{
    std::vector<float> values;
    for (size_t i = 0; i < KarvoSonicAudioProcessor::parameterIDs.size(); ++i)
    {
        auto* param = p.parameters.getParameter (KarvoSonicAudioProcessor::parameterIDs[i]);
        // A value of (i % 7 + 1) / 8 of the range is mapped out, in and out again, so the expected
        // value lands on the parameter's own grid. For example, i = 9 gives 3/8.
        const float v = param->convertFrom0to1 (param->convertTo0to1 (param->convertFrom0to1 ((float) (i % 7 + 1) / 8.0f)));
        const bool isSwitch = param->getNumSteps() == 2;
        // Two-step parameters get 1 rather than a fraction of their range.
        values.push_back (isSwitch ? 1.0f : v);
    }
    return values;
}

// Values are set in table order, so values[i] goes to parameterIDs[i].
void setAll (KarvoSonicAudioProcessor& p, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        setParam (p, KarvoSonicAudioProcessor::parameterIDs[i], values[i]);
}

// The live parameters are read in slot order, so the result compares directly with
// getABSlotValues.
KarvoSonicAudioProcessor::SlotValues liveValues (KarvoSonicAudioProcessor& p)
{
    KarvoSonicAudioProcessor::SlotValues v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = value (p, KarvoSonicAudioProcessor::parameterIDs[i]);
    return v;
}
} // namespace

// The table must hold exactly 20 distinct ids that all resolve, with bypass left out. The
// positions of width (9) and harmonicsmode (10) are pinned because slots store their values by
// position.
TEST (ABSlots, ParameterTableHoldsEveryParameterButBypass)
{
    KarvoSonicAudioProcessor p;
    juce::StringArray ids;
    for (auto* id : KarvoSonicAudioProcessor::parameterIDs)
    {
        EXPECT_NE (p.parameters.getParameter (id), nullptr) << id;
        ids.addIfNotAlreadyThere (id);
    }
    EXPECT_EQ (ids.size(), 20);
    EXPECT_FALSE (ids.contains ("bypass"));
    EXPECT_EQ (slotIndex ("width"), 9u);
    EXPECT_EQ (slotIndex ("harmonicsmode"), 10u);
}

TEST (ABSlots, FreshInstanceHoldsTheDefaultsInBothSlotsWithAActive)
{
    KarvoSonicAudioProcessor p;
    EXPECT_EQ (p.activeSlot.load(), 0);
    EXPECT_TRUE (p.isABSlotValid (0));
    EXPECT_TRUE (p.isABSlotValid (1));
    EXPECT_EQ (p.getABSlotValues (0), liveValues (p));
    EXPECT_EQ (p.getABSlotValues (1), liveValues (p));
    // The defaults of basscomp (8) and airfreq (9500) serve as known values at their positions.
    EXPECT_EQ (p.getABSlotValues (0)[slotIndex ("basscomp")], 8.0f);
    EXPECT_EQ (p.getABSlotValues (0)[slotIndex ("airfreq")], 9500.0f);
}

TEST (ABSlots, CaptureStoresEachParameterAtItsPosition)
{
    KarvoSonicAudioProcessor p;
    const auto values = distinctValues (p);
    setAll (p, values);
    // Both 5 and 1 select slot B, and capturing twice into B must give the same values.
    for (int slotArgument : { 5, 1 })   // anything above 0 means B
    {
        p.captureABSnapshot (slotArgument);
        const auto b = p.getABSlotValues (1);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (b[i], values[i]) << KarvoSonicAudioProcessor::parameterIDs[i];
    }
    // Slot A still holds the defaults, which distinctValues differs from.
    EXPECT_NE (p.getABSlotValues (0), p.getABSlotValues (1)) << "slot A untouched";
    p.captureABSnapshot (-3);            // 0 or below means A
    EXPECT_EQ (p.getABSlotValues (0), p.getABSlotValues (1));
}

// Trace: width 40 on A. Switching to B captures 40 into A and loads B's default 12. Setting 75 and
// switching back captures 75 into B and loads 40.
TEST (ABSlots, ChangingWidthOnAThenSwitchingToBAndBack)
{
    KarvoSonicAudioProcessor p;
    setParam (p, "width", 40.0f);
    p.setABSlot (1);
    EXPECT_EQ (p.activeSlot.load(), 1);
    EXPECT_EQ (value (p, "width"), 12.0f) << "B holds the defaults";
    EXPECT_EQ (p.getABSlotValues (0)[slotIndex ("width")], 40.0f) << "A took the change when left";

    setParam (p, "width", 75.0f);
    p.setABSlot (0);
    EXPECT_EQ (value (p, "width"), 40.0f);
    EXPECT_EQ (p.getABSlotValues (1)[slotIndex ("width")], 75.0f);
    p.setABSlot (1);
    EXPECT_EQ (value (p, "width"), 75.0f);
}

TEST (ABSlots, SwitchLoadsEverySlotValue)
{
    KarvoSonicAudioProcessor p;
    const auto values = distinctValues (p);
    setAll (p, values);
    // Slot B of a fresh instance holds the defaults, so the live values must equal those of a new
    // processor.
    p.setABSlot (1);                      // the first switch of a fresh instance loads the defaults
    KarvoSonicAudioProcessor fresh;
    EXPECT_EQ (liveValues (p), liveValues (fresh));

    p.setABSlot (0);
    const auto live = liveValues (p);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (live[i], values[i]) << KarvoSonicAudioProcessor::parameterIDs[i];
}

// For each slot, switching to the slot that is already active only captures. The live values stay
// put and the other slot is left alone.
TEST (ABSlots, SwitchingToTheActiveSlotOnlyCaptures)
{
    for (int slot : { 0, 1 })
    {
        KarvoSonicAudioProcessor p;
        p.setABSlot (slot);
        const auto otherBefore = p.getABSlotValues (1 - slot);
        setParam (p, "width", 40.0f);
        setParam (p, "monobasson", 1.0f);
        const auto live = liveValues (p);

        p.setABSlot (slot);
        EXPECT_EQ (p.activeSlot.load(), slot);
        EXPECT_EQ (liveValues (p), live) << "no parameter changes";
        EXPECT_EQ (p.getABSlotValues (slot), live) << "the active slot takes the current settings";
        EXPECT_EQ (p.getABSlotValues (1 - slot), otherBefore);
    }
}

TEST (ABSlots, SwitchingNeverTouchesBypass)
{
    // All four combinations of bypass on A and B are covered. Bypass must keep whatever was last
    // set, whichever slot is loaded.
    for (float bypassOnA : { 0.0f, 1.0f })
        for (float bypassOnB : { 0.0f, 1.0f })
        {
            KarvoSonicAudioProcessor p;
            setParam (p, "bypass", bypassOnA);
            p.setABSlot (1);
            EXPECT_EQ (value (p, "bypass"), bypassOnA);
            setParam (p, "bypass", bypassOnB);
            p.setABSlot (0);
            EXPECT_EQ (value (p, "bypass"), bypassOnB);
            p.setABSlot (1);
            EXPECT_EQ (value (p, "bypass"), bypassOnB);
        }
}

TEST (ABSlots, SwitchNotifiesTheHostOfEachChangedParameter)
{
    struct Listener : juce::AudioProcessorListener
    {
        juce::Array<int> changed;
        // Each changed parameter index is recorded once, however many notifications it sends.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.addIfNotAlreadyThere (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;

    KarvoSonicAudioProcessor p;
    setParam (p, "width", 40.0f);
    setParam (p, "air", 70.0f);
    p.addListener (&listener);
    p.setABSlot (1);
    p.removeListener (&listener);

    juce::StringArray ids;
    for (int index : listener.changed)
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index])->getParameterID());
    EXPECT_TRUE (ids.contains ("width"));
    EXPECT_TRUE (ids.contains ("air"));
    EXPECT_FALSE (ids.contains ("bypass"));
}

TEST (ABSlots, SlotsFollowTheProcessorThroughSaveAndLoad)
{
    KarvoSonicAudioProcessor p;
    setParam (p, "width", 40.0f);
    p.setABSlot (1);
    setParam (p, "width", 75.0f);

    KarvoSonicAudioProcessor q;
    loadState (q, saveState (p));
    // Loading q makes width 75 live with B active. Switching to A captures 75 into B and loads the
    // saved 40 from A.
    q.setABSlot (0);
    EXPECT_EQ (value (q, "width"), 40.0f);
    q.setABSlot (1);
    EXPECT_EQ (value (q, "width"), 75.0f);
}
