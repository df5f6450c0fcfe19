/*
 * Checks how the processor's state is saved to and loaded from a block: a little-endian magic
 * value, a 32-bit text length, single-line XML text and one closing zero byte. Small helpers build
 * settings, read live values, find slot indices and let a test edit a saved document before it is
 * loaded again. Most tests save from one processor, change the document or the raw bytes, load the
 * result into another, and compare parameters, both A/B slots, the active slot and the analysis
 * duration. The last group feeds malformed, oversized or deeply nested blocks and uses snapshots
 * and a second save to check that a rejected load changes nothing.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestHelpers.h"

#include <functional>

using namespace vivoravi::test;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Two sets of in-range, non-default values for all 21 parameters.
const Settings settingsX {
    { "input", -7.25f }, { "drive", 33.5f }, { "bassamount", -41.75f }, { "basscomp", 61.25f }, { "clarityfreq", 0.21f },
    { "clarity", 77.5f }, { "midfocus", 12.25f }, { "airfreq", 14321.0f }, { "air", 55.5f }, { "harmonicsmode", 1.0f },
    { "harmonicsamount", 23.75f }, { "width", 87.5f }, { "monobass", 180.0f }, { "monobasson", 1.0f },
    { "monobassolo", 1.0f }, { "output", -3.5f }, { "mix", 64.25f }, { "outputdrive", 18.5f }, { "ceiling", -4.3f },
    { "oversample", 1.0f }, { "bypass", 1.0f }
};
// The switch values (harmonicsmode, monobasson, oversample, bypass) are flipped against settingsX.
// monobassolo is 1 in both, so a test that tells the two sets apart by that field alone would see
// no difference.
const Settings settingsY {
    { "input", 4.5f }, { "drive", 91.0f }, { "bassamount", 66.0f }, { "basscomp", 2.5f }, { "clarityfreq", 0.93f },
    { "clarity", 5.0f }, { "midfocus", 99.0f }, { "airfreq", 2500.0f }, { "air", 0.5f }, { "harmonicsmode", 0.0f },
    { "harmonicsamount", 71.0f }, { "width", 3.0f }, { "monobass", 25.0f }, { "monobasson", 0.0f },
    { "monobassolo", 1.0f }, { "output", 17.0f }, { "mix", 9.0f }, { "outputdrive", 44.0f }, { "ceiling", -11.5f },
    { "oversample", 0.0f }, { "bypass", 0.0f }
};

// Sets each pair in list order through setParam, so the values land in the live parameters of
// whichever slot is active.
void apply (KarvoSonicAudioProcessor& p, const Settings& s)
{
    for (auto& [id, v] : s)
        setParam (p, id, v);
}

// Reads the live raw value straight from the parameter tree. The id must name one of the tree's
// parameters, or the returned pointer is null.
float value (KarvoSonicAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Gives the position of id in parameterIDs, which is also the index into a slot's value array. An
// id that is absent yields parameterIDs.size(). Callers therefore never pass "bypass", because
// slots hold no bypass value.
int slotIndex (const char* id)
{
    const auto& ids = KarvoSonicAudioProcessor::parameterIDs;
    // The iterator difference from begin() is the index, so a failed search returns the
    // container's size.
    return (int) (std::find_if (ids.begin(), ids.end(), [id] (auto* s) { return std::strcmp (s, id) == 0; }) - ids.begin());
}

/** Saves p, lets the caller edit the document, and returns it as a block. */
juce::MemoryBlock editedSave (KarvoSonicAudioProcessor& p, const std::function<void (juce::XmlElement&)>& edit)
{
    // Round-trips the saved block through an XmlElement so a test can change one detail and keep
    // everything else as the processor wrote it.
    auto xml = xmlOfBlock (saveState (p));
    edit (*xml);
    // The document is written on a single line to match the layout that real saves produce, which
    // BlockLayoutIsMagicLengthSingleLineXmlAndOneZeroByte checks.
    return blockFromText (xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

// Returns null when the document has no KARVO_AB child. Callers dereference the result only on
// documents that still have one.
juce::XmlElement* abElement (juce::XmlElement& root) { return root.getChildByName ("KARVO_AB"); }

/** A processor that differs from a fresh one in every respect a load can change, and whose tree holds
    an unknown attribute and child. */
std::unique_ptr<KarvoSonicAudioProcessor> makeNonDefaultProcessor()
{
    // Builds a processor whose state differs from a fresh one: slot A holds X, slot B is active
    // with Y, the duration is 6, and the tree carries extra content.
    auto p = std::make_unique<KarvoSonicAudioProcessor>();
    apply (*p, settingsX);
    // Switching to slot 1 stores the X values into slot A before B becomes active.
    p->setABSlot (1);
    apply (*p, settingsY);
    auto block = editedSave (*p, [] (juce::XmlElement& root) {
        root.setAttribute ("aiAnalysisDurationSeconds", 6);
        root.setAttribute ("vendorNote", "kept");
        root.createNewChildElement ("Extra")->setAttribute ("a", 1);
    });
    // Loading the edited block puts the unknown attribute and the Extra child into the processor's
    // own tree, so later loads show whether such content is kept or replaced.
    loadState (*p, block);
    return p;
}
} // namespace

//==============================================================================
TEST (SavedState, RoundTripIntoAFreshInstanceRestoresEverything)
{
    KarvoSonicAudioProcessor p;
    apply (p, settingsX);
    p.setABSlot (1);     // slot A keeps X, the parameters take B's defaults
    apply (p, settingsY);
    // The value 5 differs from the default of 2, so a restored 5 can only come from the saved
    // block.
    p.aiAnalysisDurationSeconds = 5;

    const auto block = saveState (p);
    KarvoSonicAudioProcessor q;
    loadState (q, block);

    // Snapshots compare the whole observable state. This lets the check cover every parameter and
    // slot, not only the ids listed in the settings.
    const auto expected = takeSnapshot (p), restored = takeSnapshot (q);
    EXPECT_EQ (restored.parameters, expected.parameters);
    EXPECT_EQ (restored.slots[0], expected.slots[0]);
    EXPECT_EQ (restored.slots[1], expected.slots[1]);
    EXPECT_EQ (q.activeSlot.load(), 1);
    EXPECT_EQ (q.aiAnalysisDurationSeconds.load(), 5);

    // The slots hold what was set: A the first settings, B (active, captured by the save) the second.
    for (auto& [id, v] : settingsX)
        if (std::strcmp (id, "bypass") != 0)
        {
            // Slot A is indexed by the parameter's position in parameterIDs. bypass is skipped
            // because slots hold only 20 values.
            EXPECT_NEAR (q.getABSlotValues (0)[(size_t) slotIndex (id)], v, 1e-3f) << id;
        }
    for (auto& [id, v] : settingsY)
    {
        // Every live value, bypass included, must be Y's, since slot B was active when the state
        // was saved.
        EXPECT_NEAR (value (q, id), v, 1e-3f) << id;
        if (std::strcmp (id, "bypass") != 0)
        {
            EXPECT_NEAR (q.getABSlotValues (1)[(size_t) slotIndex (id)], v, 1e-3f) << id;
        }
    }
}

TEST (SavedState, BlockLayoutIsMagicLengthSingleLineXmlAndOneZeroByte)
{
    KarvoSonicAudioProcessor p;
    // The block starts with 36 bytes of other content, so the test proves getStateInformation
    // replaces the block's contents rather than appending to them.
    juce::MemoryBlock block ("leftover bytes that must not survive", 36);
    p.getStateInformation (block);

    // A valid block needs at least the 8 header bytes, the closing zero byte and one text byte.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text. For a 1000-byte text the block is 1009 bytes: 8
    // header bytes, the text and one zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // The only zero bytes allowed are the closing one and any that happen to occur inside the 8
    // header bytes.
    EXPECT_EQ (std::count (bytes, bytes + block.getSize(), 0), 1 + std::count (bytes, bytes + 8, 0))
        << "the text must hold no zero byte";

    const auto text = textOfBlock (block);
    // The single-line format joins the XML declaration and the root tag with one space.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ParametersMk3 ")) << text;
    EXPECT_TRUE (text.endsWith ("</ParametersMk3>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_FALSE (text.contains ("  ")) << "no indentation";
}

TEST (SavedState, DocumentHoldsAllParametersDurationAndBothSlotsLast)
{
    KarvoSonicAudioProcessor p;
    const auto xml = xmlOfBlock (saveState (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ParametersMk3");
    // A fresh processor writes the default duration, 2.
    EXPECT_EQ (xml->getStringAttribute ("aiAnalysisDurationSeconds"), "2");

    juce::StringArray paramIds;
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
    {
        paramIds.add (e->getStringAttribute ("id"));
        ASSERT_TRUE (e->hasAttribute ("value"));
        // Each PARAM value must equal the live value it was written from.
        EXPECT_EQ ((float) e->getDoubleAttribute ("value"), value (p, e->getStringAttribute ("id").toRawUTF8()));
    }
    EXPECT_EQ (paramIds.size(), 21);
    for (auto* param : p.getParameters())
        EXPECT_TRUE (paramIds.contains (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID()));

    // KARVO_AB must be the last child. getChildByName below finds the first match, so the two
    // being equal also proves there is only one.
    auto* ab = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_TRUE (ab->hasTagName ("KARVO_AB"));
    EXPECT_EQ (xml->getChildByName ("KARVO_AB"), ab) << "exactly one, as the last child";
    EXPECT_EQ (ab->getStringAttribute ("activeSlot"), "0");
    ASSERT_EQ (ab->getNumChildElements(), 2);
    EXPECT_EQ (ab->getChildElement (0)->getTagName(), "SlotA");
    EXPECT_EQ (ab->getChildElement (1)->getTagName(), "SlotB");
    // The order of a slot's attributes is part of the saved document, written out here on its own.
    const char* const slotOrder[20] = { "input", "drive", "bassamount", "basscomp", "clarityfreq", "clarity",
                                        "midfocus", "airfreq", "air", "width", "harmonicsmode", "harmonicsamount",
                                        "monobass", "monobasson", "monobassolo", "output", "mix", "outputdrive",
                                        "ceiling", "oversample" };
    // In a fresh processor both slots hold the live defaults. Note that the slot order places
    // width after air and before harmonicsmode, unlike the order of the settings lists.
    for (auto* slot : ab->getChildIterator())
    {
        // Twenty attributes per slot: bypass is never stored in a slot.
        ASSERT_EQ (slot->getNumAttributes(), 20);
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_EQ (slot->getAttributeName (i), slotOrder[i]);
            EXPECT_EQ ((float) slot->getDoubleAttribute (slotOrder[i]), value (p, slotOrder[i]));
        }
    }
}

TEST (SavedState, SavingCapturesTheActiveSlotFirst)
{
    KarvoSonicAudioProcessor p;
    // Switching to B and then changing width means the new value so far exists only in the live
    // parameters.
    p.setABSlot (1);
    setParam (p, "width", 42.0f);
    const auto xml = xmlOfBlock (saveState (p));
    auto* ab = abElement (*xml);
    EXPECT_EQ (ab->getStringAttribute ("activeSlot"), "1");
    // Saving first copies the live values into the active slot, so SlotB shows 42 while SlotA
    // keeps the default width of 12.
    EXPECT_FLOAT_EQ ((float) ab->getChildByName ("SlotB")->getDoubleAttribute ("width"), 42.0f);
    EXPECT_FLOAT_EQ ((float) ab->getChildByName ("SlotA")->getDoubleAttribute ("width"), 12.0f);
    // The capture also updates the processor's own slot B, not only the written document.
    EXPECT_FLOAT_EQ (p.getABSlotValues (1)[(size_t) slotIndex ("width")], 42.0f);
}

TEST (SavedState, RootTagIsComparedWithoutCaseAndWrittenBackInItsOwnForm)
{
    // Only the exact name passes, ignoring case. A different version number, a shorter prefix or
    // an extra trailing character is rejected.
    const struct { const char* tag; bool accepted; } cases[] = {
        { "ParametersMk3", true }, { "parametersmk3", true }, { "PARAMETERSMK3", true },
        { "ParametersMk2", false }, { "Parameters", false }, { "ParametersMk3x", false },
    };
    for (auto& c : cases)
    {
        KarvoSonicAudioProcessor source;
        setParam (source, "width", 55.0f);
        const auto block = editedSave (source, [&] (juce::XmlElement& root) { root.setTagName (c.tag); });

        KarvoSonicAudioProcessor p;
        loadState (p, block);
        // A rejected root leaves width at its default of 12, while an accepted one restores the
        // saved 55.
        EXPECT_EQ (value (p, "width"), c.accepted ? 55.0f : 12.0f) << c.tag;
        // Whatever case the loaded tag used, the next save writes the canonical tag.
        EXPECT_EQ (xmlOfBlock (saveState (p))->getTagName(), "ParametersMk3") << c.tag;
    }
}

TEST (SavedState, AnalysisDurationIsReadAsAWholeNumberFromOneToEight)
{
    // A missing attribute gives the default of 2. Other values are read as an int and then limited
    // to 1..8: "seven" reads 0 and becomes 1, "7.9" and "3 seconds" keep their leading digits, and
    // 4294967301 is 2^32 + 5, which wraps to 5.
    const struct { const char* text; int expected; } cases[] = {
        { nullptr, 2 }, { "0", 1 }, { "12", 8 }, { "5", 5 }, { "1", 1 }, { "8", 8 },
        { "-3", 1 }, { "seven", 1 }, { "7.9", 7 }, { "3 seconds", 3 },
        { "-2147483648", 1 }, { "4294967301", 5 },   // digits past the int wrap around, as the framework reads them
    };
    for (auto& c : cases)
    {
        KarvoSonicAudioProcessor source;
        const auto block = editedSave (source, [&] (juce::XmlElement& root) {
            if (c.text == nullptr)
                root.removeAttribute ("aiAnalysisDurationSeconds");
            else
                root.setAttribute ("aiAnalysisDurationSeconds", c.text);
        });
        // The target starts at 6, so a missing attribute is shown to reset the duration to 2
        // rather than keep the old value.
        auto p = makeNonDefaultProcessor();   // duration 6
        loadState (*p, block);
        EXPECT_EQ (p->aiAnalysisDurationSeconds.load(), c.expected) << (c.text ? c.text : "(missing)");
    }
}

TEST (SavedState, ActiveSlotAboveZeroSelectsBAnythingElseA)
{
    // Values are read as an int, and anything above zero selects B. So "3.5" reads 3 and selects
    // B, while "B", the empty string, a missing attribute and negative values all select A.
    const struct { const char* text; int expected; } cases[] = {
        { "0", 0 }, { "1", 1 }, { "2", 1 }, { "-1", 0 }, { "B", 0 }, { "", 0 }, { nullptr, 0 }, { "3.5", 1 },
        { "-2147483648", 0 },
    };
    for (auto& c : cases)
    {
        KarvoSonicAudioProcessor source;
        source.setABSlot (1);
        const auto block = editedSave (source, [&] (juce::XmlElement& root) {
            if (c.text == nullptr)
                abElement (root)->removeAttribute ("activeSlot");
            else
                abElement (root)->setAttribute ("activeSlot", c.text);
        });
        // Loading from both starting slots shows the result depends only on the block, never on
        // the slot that was active before.
        for (int startSlot : { 0, 1 })
        {
            KarvoSonicAudioProcessor p;
            p.setABSlot (startSlot);
            loadState (p, block);
            EXPECT_EQ (p.activeSlot.load(), c.expected) << (c.text ? c.text : "(missing)") << " from " << startSlot;
        }
    }
}

TEST (SavedState, HandEditedParamValuesGoLiveWhileTheSlotKeepsItsStoredValues)
{
    KarvoSonicAudioProcessor source;
    source.setABSlot (1);
    setParam (source, "width", 70.0f);
    setParam (source, "air", 40.0f);
    // Only the PARAM element is changed, so the document now holds live width 33 while SlotB still
    // stores 70.
    const auto block = editedSave (source, [] (juce::XmlElement& root) {
        for (auto* e : root.getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == "width")
                e->setAttribute ("value", 33.0);
    });

    KarvoSonicAudioProcessor p;
    loadState (p, block);
    EXPECT_EQ (p.activeSlot.load(), 1);
    // PARAM values become the live values even though they differ from the active slot's stored
    // values.
    EXPECT_EQ (value (p, "width"), 33.0f);
    EXPECT_EQ (value (p, "air"), 40.0f);
    // Slot B keeps its stored 70 instead of taking the live 33, and slot A keeps the default 12.
    EXPECT_EQ (p.getABSlotValues (1)[(size_t) slotIndex ("width")], 70.0f);
    EXPECT_EQ (p.getABSlotValues (0)[(size_t) slotIndex ("width")], 12.0f);
}

TEST (SavedState, MissingSlotsAreFilledFromTheLoadedParameters)
{
    // Each case removes parts of a document saved with A = X and B = Y, B active, live parameters = Y.
    enum class Expect { X, Y, Loaded };
    // Removing KARVO_AB selects A, and both slots take the loaded live values. Without SlotA, A
    // takes the stored SlotB values. Without SlotB, B takes the live values. An empty KARVO_AB
    // with A active fills both slots from the live values.
    const struct { const char* name; std::function<void (juce::XmlElement&)> edit; int active; Expect a, b; } cases[] = {
        { "no KARVO_AB", [] (juce::XmlElement& r) { r.removeChildElement (abElement (r), true); }, 0, Expect::Loaded, Expect::Loaded },
        { "no SlotA", [] (juce::XmlElement& r) { abElement (r)->deleteAllChildElementsWithTagName ("SlotA"); }, 1, Expect::Y, Expect::Y },
        { "no SlotB", [] (juce::XmlElement& r) { abElement (r)->deleteAllChildElementsWithTagName ("SlotB"); }, 1, Expect::X, Expect::Loaded },
        { "no slots, A active", [] (juce::XmlElement& r) { abElement (r)->deleteAllChildElements(); abElement (r)->setAttribute ("activeSlot", 0); }, 0, Expect::Loaded, Expect::Loaded },
    };
    for (auto& c : cases)
    {
        KarvoSonicAudioProcessor source;
        apply (source, settingsX);
        source.setABSlot (1);
        apply (source, settingsY);
        const auto xSlot = source.getABSlotValues (0);
        const auto block = editedSave (source, [&] (juce::XmlElement& root) {
            c.edit (root);
            // A live width of 50 differs from X (87.5) and Y (3), so an expected "Loaded" slot
            // cannot pass by matching a stored slot by accident.
            for (auto* e : root.getChildWithTagNameIterator ("PARAM"))   // live values differ from both slots
                if (e->getStringAttribute ("id") == "width")
                    e->setAttribute ("value", 50.0);
        });
        const auto ySlot = source.getABSlotValues (1);

        KarvoSonicAudioProcessor p;
        loadState (p, block);
        // The loaded values are gathered in parameterIDs order, which is the slot index order,
        // over the slot's length.
        KarvoSonicAudioProcessor::SlotValues loaded {};
        for (size_t i = 0; i < loaded.size(); ++i)
            loaded[i] = value (p, KarvoSonicAudioProcessor::parameterIDs[i]);
        // This confirms that the PARAM edit took effect, so the slot comparisons below rest on
        // distinct values.
        ASSERT_EQ (value (p, "width"), 50.0f) << c.name;

        auto pick = [&] (Expect e) { return e == Expect::X ? xSlot : e == Expect::Y ? ySlot : loaded; };
        EXPECT_EQ (p.activeSlot.load(), c.active) << c.name;
        // Whatever was missing, both slots must be valid after the load.
        EXPECT_TRUE (p.isABSlotValid (0) && p.isABSlotValid (1)) << c.name;
        EXPECT_EQ (p.getABSlotValues (0), pick (c.a)) << c.name;
        EXPECT_EQ (p.getABSlotValues (1), pick (c.b)) << c.name;

        // Saving again writes one complete KARVO_AB.
        const auto resaved = xmlOfBlock (saveState (p));
        // The processor rebuilds exactly one KARVO_AB with both slot children, even when the
        // loaded document had none or an incomplete one.
        int count = 0;
        for (auto* e : resaved->getChildWithTagNameIterator ("KARVO_AB"))
        {
            ++count;
            EXPECT_EQ (e->getNumChildElements(), 2);
        }
        EXPECT_EQ (count, 1) << c.name;
    }
}

TEST (SavedState, MissingValuesReadAsZeroOrTheDefault)
{
    KarvoSonicAudioProcessor source;
    apply (source, settingsX);
    const auto block = editedSave (source, [] (juce::XmlElement& root) {
        // Without its width attribute, slot A's width reads as 0, and the non-numeric air value
        // also reads as 0.
        abElement (root)->getChildByName ("SlotA")->removeAttribute ("width");
        abElement (root)->getChildByName ("SlotA")->setAttribute ("air", "not a number");
        for (auto* e : root.getChildWithTagNameIterator ("PARAM"))
        {
            if (e->getStringAttribute ("id") == "drive")
                e->removeAttribute ("value");
            if (e->getStringAttribute ("id") == "mix")
                e->setAttribute ("value", 250.0);   // beyond the range
        }
        // getChildByAttribute returns the first element with id "input", which is its PARAM
        // element, so the parameter has no saved value at all.
        root.removeChildElement (root.getChildByAttribute ("id", "input"), true);
    });

    KarvoSonicAudioProcessor p;
    // Non-default values are set before loading so that a reset to the default of 0 can be seen.
    setParam (p, "drive", 70.0f);
    setParam (p, "input", -5.0f);
    loadState (p, block);
    EXPECT_EQ (value (p, "drive"), 0.0f) << "missing value: the default";
    EXPECT_EQ (value (p, "input"), 0.0f) << "missing element: the default";
    // 250 lies outside the range and is limited to the maximum, 100.
    EXPECT_EQ (value (p, "mix"), 100.0f) << "limited to the range";
    // The live width comes from the PARAM element (X's 87.5), not from the edited slot A, even
    // though A is active.
    EXPECT_EQ (value (p, "width"), 87.5f);
    EXPECT_EQ (p.getABSlotValues (0)[(size_t) slotIndex ("width")], 0.0f);
    EXPECT_EQ (p.getABSlotValues (0)[(size_t) slotIndex ("air")], 0.0f);
    // Slot values that were not edited keep what X set.
    EXPECT_NEAR (p.getABSlotValues (0)[(size_t) slotIndex ("clarity")], 77.5f, 1e-4f);
}

TEST (SavedState, UnknownContentIsKeptAndRepeatedLoadAndSaveDoNotAccumulate)
{
    KarvoSonicAudioProcessor source;
    setParam (source, "width", 61.0f);
    const auto first = editedSave (source, [] (juce::XmlElement& root) {
        root.setAttribute ("vendorNote", "from a later version");
        auto* extra = root.createNewChildElement ("Extra");
        extra->setAttribute ("a", "1 < 2 & \"3\"");
        extra->createNewChildElement ("Inner")->setAttribute ("b", 2);
        // Stale duplicates that must not shadow the fresh values next time.
        root.addChildElement (new juce::XmlElement (*abElement (root)));
        root.setAttribute ("aiAnalysisDurationSeconds", 4);
    });
    // A repeated attribute is only possible in hand-written text.
    const auto text = textOfBlock (first).replace ("<ParametersMk3 ", "<ParametersMk3 aiAnalysisDurationSeconds=\"7\" ");

    KarvoSonicAudioProcessor p;
    loadState (p, blockFromText (text));
    // XmlElement cannot hold the same attribute twice, so the duplicate is inserted into the raw
    // text instead.
    EXPECT_EQ (p.aiAnalysisDurationSeconds.load(), 7) << "the first copy counts, as for every repeated attribute";

    juce::MemoryBlock previous;
    // Each round saves, reloads into p, and saves again. Any content that grew with each pass
    // would show up as a change in size or a second copy.
    for (int round = 0; round < 4; ++round)
    {
        p.aiAnalysisDurationSeconds = 3 + round;
        setParam (p, "air", 10.0f + (float) round);
        const auto saved = saveState (p);
        const auto xml = xmlOfBlock (saved);

        EXPECT_EQ (xml->getStringAttribute ("vendorNote"), "from a later version");
        // The attribute name appearing at the same first and last position means it is written
        // exactly once.
        EXPECT_EQ (textOfBlock (saved).indexOf ("aiAnalysisDurationSeconds"),
                   textOfBlock (saved).lastIndexOf ("aiAnalysisDurationSeconds"));
        EXPECT_EQ (xml->getIntAttribute ("aiAnalysisDurationSeconds"), 3 + round);
        int abCount = 0, extraCount = 0, paramCount = 0;
        for (auto* e : xml->getChildIterator())
        {
            abCount += e->hasTagName ("KARVO_AB");
            extraCount += e->hasTagName ("Extra");
            paramCount += e->hasTagName ("PARAM");
        }
        EXPECT_EQ (abCount, 1);
        EXPECT_EQ (extraCount, 1);
        EXPECT_EQ (paramCount, 21);
        auto* extra = xml->getChildByName ("Extra");
        // The markup characters in the attribute survive escaping and unescaping on every round.
        EXPECT_EQ (extra->getStringAttribute ("a"), "1 < 2 & \"3\"");
        ASSERT_NE (extra->getChildByName ("Inner"), nullptr);
        EXPECT_EQ (extra->getChildByName ("Inner")->getIntAttribute ("b"), 2);
        // The stale duplicate is dropped, and the single KARVO_AB written is again the last child.
        EXPECT_TRUE (xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("KARVO_AB"));

        KarvoSonicAudioProcessor q;
        loadState (q, saved);
        EXPECT_EQ (q.aiAnalysisDurationSeconds.load(), 3 + round);
        EXPECT_EQ (value (q, "air"), 10.0f + (float) round);
        // Slot A is active, so the save captures the live air value into slot A as well.
        EXPECT_EQ (q.getABSlotValues (0)[(size_t) slotIndex ("air")], 10.0f + (float) round);

        if (round > 0)
        {
            // From round 1 on, the only changes are one-digit values: duration 4..6 and air
            // 11..13. So the same size means nothing builds up.
            EXPECT_EQ (saved.getSize(), previous.getSize()) << "round " << round;
        }
        // Loading p's own output makes the next round start from a state that has already been
        // through a full cycle.
        loadState (p, saved);
        previous = saved;
    }
}

TEST (SavedState, RepeatedAttributesAreReadAndWrittenAsTheirFirstCopy)
{
    KarvoSonicAudioProcessor source;
    source.setABSlot (1);
    auto text = textOfBlock (saveState (source));
    // The search strings match the default text ("12.0" for width, "0.0" for input, "10.0" for
    // air), so this test depends on those defaults.
    text = text.replace ("<PARAM id=\"width\" value=\"12.0\"", "<PARAM id=\"width\" value=\"30\" value=\"60\"")
               .replace ("<SlotA input=\"0.0\"", "<SlotA input=\"-5\" input=\"5\"")
               .replace ("<KARVO_AB activeSlot=\"1\"", "<KARVO_AB activeSlot=\"1\" activeSlot=\"0\"");
    // This fails early if a replacement missed, so the checks below never test an unedited
    // document.
    ASSERT_EQ (text.indexOf ("value=\"60\"") > 0 && text.indexOf ("input=\"5\"") > 0 && text.indexOf ("activeSlot=\"1\" activeSlot") > 0, true);

    // A repeated parameter element: the parameter tree applies them in order, so the last one counts.
    text = text.replace ("<PARAM id=\"air\" value=\"10.0\"/>", "<PARAM id=\"air\" value=\"25\"/><PARAM id=\"air\" value=\"45\"/>");

    KarvoSonicAudioProcessor p;
    loadState (p, blockFromText (text));
    // For a repeated attribute the first copy counts: width takes 30 and slot A's input takes -5.
    EXPECT_EQ (value (p, "width"), 30.0f);
    EXPECT_EQ (value (p, "air"), 45.0f);
    // The next save writes the value that won, 45, as the only copy.
    EXPECT_EQ (xmlOfBlock (saveState (p))->getChildByAttribute ("id", "air")->getDoubleAttribute ("value"), 45.0);
    EXPECT_EQ (p.getABSlotValues (0)[(size_t) slotIndex ("input")], -5.0f);
    EXPECT_EQ (p.activeSlot.load(), 1);

    KarvoSonicAudioProcessor q;
    // Loading the clean re-save gives the same values, so only the first copy was carried forward.
    loadState (q, saveState (p));
    EXPECT_EQ (value (q, "width"), 30.0f);
    EXPECT_EQ (value (q, "air"), 45.0f);
    EXPECT_EQ (q.getABSlotValues (0)[(size_t) slotIndex ("input")], -5.0f);
}

TEST (SavedState, TextEndsAtTheLengthFieldTheBlockEndOrTheFirstZeroByte)
{
    KarvoSonicAudioProcessor source;
    setParam (source, "width", 44.0f);
    const auto good = saveState (source);
    // n is the length of the text alone, without the header and the closing zero.
    const auto n = good.getSize() - 9;

    // Copies the good block, appends extraBytes of fill, and overwrites the length field at offset
    // 4 in little-endian order.
    auto withLength = [&] (juce::uint32 length, size_t extraBytes, char fill) {
        juce::MemoryBlock b (good);
        b.append (std::string (extraBytes, fill).data(), extraBytes);
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (b.getData()) + 4) = juce::ByteOrder::swapIfBigEndian (length);
        return b;
    };
    // The text ends at the first of three points: the length field, the block's end, or a zero
    // byte. A length of n - 5 cuts into the closing tag, so the XML is incomplete. 0x80000000 is
    // negative when read as a signed length.
    const struct { const char* name; juce::MemoryBlock block; bool accepted; } cases[] = {
        { "length beyond the block", withLength ((juce::uint32) n + 1000, 0, 0), true },
        { "zero byte then garbage inside the length", withLength ((juce::uint32) n + 50, 50, 'x'), true },
        { "no trailing zero byte", juce::MemoryBlock (good.getData(), good.getSize() - 1), true },
        { "length cuts the text short", withLength ((juce::uint32) n - 5, 0, 0), false },
        { "length 0", withLength (0, 0, 0), false },
        { "negative length", withLength (0x80000000u, 0, 0), false },
    };
    for (auto& c : cases)
    {
        KarvoSonicAudioProcessor p;
        loadState (p, c.block);
        EXPECT_EQ (value (p, "width"), c.accepted ? 44.0f : 12.0f) << c.name;
    }
}

TEST (SavedState, AcceptsCommentsEntitiesAndCDataTheFrameworkParses)
{
    KarvoSonicAudioProcessor source;
    setParam (source, "width", 23.0f);
    auto text = textOfBlock (saveState (source));
    // Adds a comment before the root, hex, decimal and named entities (including the upper-case
    // &QUOT;), CDATA, a comment inside text, and a processing instruction after the declaration.
    text = text.replace ("<ParametersMk3 ", "<!-- saved by hand --><ParametersMk3 note=\"caf&#xE9; &amp; &#65;&QUOT;\" ")
               .replace ("</ParametersMk3>", "<Note><![CDATA[ <not markup> ]]>caf\xc3\xa9<!-- c -->text</Note></ParametersMk3>")
               .replace ("?> <", "?> <?pi data?> <");
    KarvoSonicAudioProcessor p;
    loadState (p, blockFromText (text));
    EXPECT_EQ (value (p, "width"), 23.0f);
    // The unknown attribute is kept in the tree with its entities decoded.
    EXPECT_EQ (p.parameters.copyState().getProperty ("note").toString(), juce::String::fromUTF8 ("caf\xc3\xa9 & A\""));
    EXPECT_TRUE (p.parameters.copyState().getChildWithName ("Note").isValid());
}

//==============================================================================
// Rejected blocks: nothing changes, whatever the block holds.

namespace
{
// Writes the magic value and the length as little-endian ints, then the text with no closing zero,
// so the length can be made to disagree with the text on purpose.
juce::MemoryBlock rawBlock (juce::uint32 magic, juce::int32 length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (length);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

// Builds a root holding depth empty elements nested inside each other.
std::string nested (int depth)
{
    std::string s = "<ParametersMk3>";
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s + "</ParametersMk3>";
}

// Returns the single-line text of a valid save with width 99, so a case that were accepted would
// show as a changed width.
std::string validText()
{
    KarvoSonicAudioProcessor p;
    setParam (p, "width", 99.0f);
    return textOfBlock (saveState (p)).toStdString();
}

// Replaces only the first occurrence of from. If from is absent, the string is returned unchanged.
std::string replaced (std::string s, const std::string& from, const std::string& to)
{
    const auto pos = s.find (from);
    return pos == std::string::npos ? s : s.replace (pos, from.size(), to);
}
} // namespace

TEST (SavedState, RejectedBlocksChangeNothing)
{
    const auto valid = validText();
    // Cuts out the exact PARAM text for width so that later cases can swap in another value.
    const auto widthValue = valid.substr (valid.find ("\"width\" value=\""), std::strlen ("\"width\" value=\"99.0\""));
    ASSERT_EQ (widthValue, "\"width\" value=\"99.0\"");
    // The root alone, with 5000 attributes, keeps the document small while testing the attribute
    // count.
    std::string manyAttributes = "<ParametersMk3";
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";
    manyAttributes += "/>";
    std::string oversized = valid;
    // The padding element holds 2^20 + 10 characters, which pushes the whole text past 1 MiB.
    oversized.insert (oversized.find ("</ParametersMk3>"), "<Pad v=\"" + std::string ((1 << 20) + 10, 'x') + "\"/>");

    const struct { const char* name; juce::MemoryBlock block; } cases[] = {
        { "empty", {} },
        { "8 bytes", rawBlock (0x21324356, 0, "") },
        { "wrong magic", rawBlock (0x21324357, (int) valid.size(), valid) },
        { "length 0", rawBlock (0x21324356, 0, valid) },
        { "negative length", rawBlock (0x21324356, -5, valid) },
        { "not XML", rawBlock (0x21324356, 20, "this is not xml at all") },
        { "truncated XML", rawBlock (0x21324356, 200, valid.substr (0, 200)) },
        { "other root", blockFromText (replaced (valid, "ParametersMk3", "ParametersMk2")) },
        { "zero byte at the start", rawBlock (0x21324356, (int) valid.size() + 1, std::string (1, '\0') + valid) },
        { "invalid UTF-8", rawBlock (0x21324356, (int) valid.size() + 7, replaced (valid, "<ParametersMk3 ", "<ParametersMk3 x=\"\xff\xfe\" ")) },
        { "overlong UTF-8", rawBlock (0x21324356, (int) valid.size() + 7, replaced (valid, "<ParametersMk3 ", "<ParametersMk3 x=\"\xc0\xbc\" ")) },
        { "truncated UTF-8 at the end", rawBlock (0x21324356, (int) valid.size() + 1, valid + "\xe2") },
        { "NaN parameter value", blockFromText (replaced (valid, widthValue, "\"width\" value=\"nan\"")) },
        { "NaN behind a slot element with the same id", blockFromText (replaced (replaced (valid, widthValue, "\"width\" value=\"nan\""),
                                                                         "<PARAM ", "<KARVO_AB id=\"width\"/><PARAM ")) },
        { "NaN slot value", blockFromText (replaced (valid, "<SlotB input=\"", "<SlotB input=\"NaN\" x=\"")) },
        // The framework's number reading accumulates an exponent in an int without a bound.
        { "parameter value with an exponent past the int", blockFromText (replaced (valid, widthValue, "\"width\" value=\"1e99999999999\"")) },
        { "slot value with an exponent past the int", blockFromText (replaced (valid, "<SlotB input=\"", "<SlotB input=\"1e-4294967297\" x=\"")) },
        { "nesting 40 deep", blockFromText (nested (40)) },
        { "5000 attributes", blockFromText (manyAttributes) },
        { "DOCTYPE with an entity", blockFromText ("<!DOCTYPE p [<!ENTITY e \"x\">]><ParametersMk3 a=\"&e;\"/>") },
        { "unknown entity", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 x=\"&lol;\" ")) },
        { "unquoted attribute", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 x=1 ")) },
        { "processing instruction then text inside an element", blockFromText (replaced (valid, "</ParametersMk3>", "<X><?p q?>text</X></ParametersMk3>")) },
        { "unterminated comment", blockFromText (replaced (valid, "<ParametersMk3 ", "<!-- <ParametersMk3 ")) },
        { "text over 1 MiB", rawBlock (0x21324356, (int) oversized.size(), oversized) },
        // The framework reads an attribute named "base64:..." as "LENGTH.DATA" and allocates LENGTH bytes unchecked.
        { "base64: attribute with a huge length", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"2147483647.AAAA\" ")) },
        { "base64: attribute with a length past int", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"99999999999999999999.AAAA\" ")) },
        { "base64: attribute with a negative length", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"-8.AAAA\" ")) },
        { "base64: attribute with a malformed length", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"4x.AAAA\" ")) },
        { "base64: attribute without a length", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"AAAA\" ")) },
        { "base64: attribute with a sound length", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:x=\"3.AAAA\" ")) },
        { "base64: alone as the attribute name", blockFromText (replaced (valid, "<ParametersMk3 ", "<ParametersMk3 base64:=\"3.AAAA\" ")) },
        { "base64: attribute on a PARAM element", blockFromText (replaced (valid, "<PARAM ", "<PARAM base64:v=\"-8.AAAA\" ")) },
    };

    // Starting from a processor that differs in every respect makes any partial change by a
    // rejected block visible.
    auto p = makeNonDefaultProcessor();
    const auto before = takeSnapshot (*p);
    const auto savedBefore = saveState (*p);
    for (auto& c : cases)
    {
        // setStateInformation is called directly so each crafted block reaches the processor byte
        // for byte.
        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (takeSnapshot (*p) == before) << c.name;
        // A byte-identical second save also covers the unknown attribute and child, which the
        // snapshot does not.
        EXPECT_EQ (saveState (*p), savedBefore) << c.name;
    }
    // A null pointer with a non-zero size must also leave everything as it was.
    p->setStateInformation (nullptr, 100);
    EXPECT_TRUE (takeSnapshot (*p) == before) << "null data";

    // The same document within the limits is accepted, so the cases above fail for the stated reason.
    loadState (*p, blockFromText (valid));
    EXPECT_EQ (value (*p, "width"), 99.0f);
    // Leading zeros in an exponent are no digits of it.
    loadState (*p, blockFromText (replaced (valid, widthValue, "\"width\" value=\"5e0000000000001\"")));
    // "5e0000000000001" reads as 5 × 10^1 = 50.
    EXPECT_EQ (value (*p, "width"), 50.0f);
}

TEST (SavedState, FiftyMegabyteBlocksAreRejectedWithoutChangingAnything)
{
    // The block is 50 MiB, far past the 1 MiB text limit.
    constexpr size_t size = 50u << 20;
    const auto valid = validText();
    auto p = makeNonDefaultProcessor();
    const auto before = takeSnapshot (*p);

    std::vector<char> data (size, 'a');
    // Writes the magic value and the length in little-endian order over the first 8 bytes of data.
    auto writeHeader = [&] (juce::uint32 length) {
        const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (0x21324356u), juce::ByteOrder::swapIfBigEndian (length) };
        std::memcpy (data.data(), header, 8);
    };

    // The length covers everything after the header except the final byte, as in a real block with
    // its closing zero.
    writeHeader ((juce::uint32) (size - 9));                  // letters only
    p->setStateInformation (data.data(), (int) data.size());
    EXPECT_TRUE (takeSnapshot (*p) == before);

    // Fills the text with "<a>" opening tags, about 17 million nesting levels that are never
    // closed.
    for (size_t i = 8; i + 3 <= size; i += 3)               // "<a>" nested all the way
        std::memcpy (data.data() + i, "<a>", 3);
    p->setStateInformation (data.data(), (int) data.size());
    EXPECT_TRUE (takeSnapshot (*p) == before);

    // A valid document followed by spaces up to the block's end is still rejected, because the
    // text runs past the limit.
    std::memcpy (data.data() + 8, valid.data(), valid.size());   // a valid document padded to 50 MB
    std::memset (data.data() + 8 + valid.size(), ' ', size - 8 - valid.size());
    p->setStateInformation (data.data(), (int) data.size());
    EXPECT_TRUE (takeSnapshot (*p) == before);

    // A zero byte right after the document ends the text within the limit, so the same block is
    // now accepted with width 99.
    data[8 + valid.size()] = 0;                                // ... unless the text ends at a zero byte
    p->setStateInformation (data.data(), (int) data.size());
    EXPECT_EQ (value (*p, "width"), 99.0f);
}

TEST (SavedState, DeepNestingIsRejectedOnAWorkerThreadWithASmallStack)
{
    // Hosts may load state on worker threads with small stacks (512 kB on some systems); the framework's
    // XML parser and tree classes recurse once per nesting level.
    struct Loader : juce::Thread
    {
        // The thread is given a 512 KiB stack so that recursion per nesting level would run out
        // where a small host stack would.
        Loader (KarvoSonicAudioProcessor& proc, juce::MemoryBlock b) : juce::Thread ("state loader", 512 * 1024), p (proc), block (std::move (b)) {}
        void run() override { loadState (p, block); }
        KarvoSonicAudioProcessor& p;
        juce::MemoryBlock block;
    };

    auto p = makeNonDefaultProcessor();
    const auto before = takeSnapshot (*p);
    // 140000 levels of "<a></a>" take 7 bytes each, which is 980000 bytes plus 31 bytes of root
    // tags. That stays under 1 MiB (1048576 bytes), so the depth check, not the size check, must
    // reject the block.
    Loader loader (*p, blockFromText (nested (140000)));   // just under the size limit
    ASSERT_TRUE (loader.startThread());
    // Waits up to 60 seconds, so a load that hangs fails the test instead of blocking it.
    ASSERT_TRUE (loader.waitForThreadToExit (60000));
    // A rejected deep document leaves the processor exactly as before.
    EXPECT_TRUE (takeSnapshot (*p) == before);
}
