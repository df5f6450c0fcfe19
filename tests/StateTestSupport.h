#pragma once

// Helpers for the saved-state tests, shared by the test suite and the fuzz target (which is built without
// GoogleTest, so nothing here depends on it).

#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vivoravi::test
{
/** Everything a load may change, read without changing anything. */
struct StateSnapshot
{
    std::vector<float> parameters;   // real values, in host order
    std::array<KarvoSonicAudioProcessor::SlotValues, 2> slots {};
    std::array<bool, 2> slotValid {};
    int activeSlot = -1;
    int duration = -1;
    juce::String tree;               // the live parameter tree as XML

    bool sameSettingsAs (const StateSnapshot& o) const
    {
        return parameters == o.parameters && slots == o.slots && slotValid == o.slotValid
            && activeSlot == o.activeSlot && duration == o.duration;
    }
    bool operator== (const StateSnapshot& o) const { return sameSettingsAs (o) && tree == o.tree; }
};

inline StateSnapshot takeSnapshot (KarvoSonicAudioProcessor& p)
{
    StateSnapshot s;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        s.parameters.push_back (p.parameters.getRawParameterValue (ranged->getParameterID())->load());
    }
    for (int i = 0; i < 2; ++i)
    {
        s.slots[(size_t) i] = p.getABSlotValues (i);
        s.slotValid[(size_t) i] = p.isABSlotValid (i);
    }
    s.activeSlot = p.activeSlot.load();
    s.duration = p.aiAnalysisDurationSeconds.load();
    s.tree = p.parameters.copyState().toXmlString();
    return s;
}

inline juce::MemoryBlock saveState (KarvoSonicAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void loadState (KarvoSonicAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A block in the saved layout around the given text: magic, length, text, zero byte. */
inline juce::MemoryBlock blockFromText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto utf8 = text.toRawUTF8();
    const auto n = std::strlen (utf8);
    out.writeInt ((int) n);
    out.write (utf8, n);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The XML text of a saved block (between the length field and the trailing zero). */
inline juce::String textOfBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

inline std::unique_ptr<juce::XmlElement> xmlOfBlock (const juce::MemoryBlock& block)
{
    return juce::parseXML (textOfBlock (block));
}

/** Why the processor's current settings are not a well-formed loaded state, or an empty string. */
inline juce::String describeMalformedState (KarvoSonicAudioProcessor& p, const StateSnapshot& s)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        const auto& range = ranged->getNormalisableRange();
        const float v = s.parameters[(size_t) i];
        if (! std::isfinite (v) || v < range.start || v > range.end)
            return "parameter " + ranged->getParameterID() + " = " + juce::String (v);
    }
    for (size_t slot = 0; slot < 2; ++slot)
    {
        if (! s.slotValid[slot])
            return "slot " + juce::String ((int) slot) + " invalid";
        for (size_t i = 0; i < KarvoSonicAudioProcessor::parameterIDs.size(); ++i)
        {
            const auto range = p.parameters.getParameterRange (KarvoSonicAudioProcessor::parameterIDs[i]);
            const float v = s.slots[slot][i];
            if (! std::isfinite (v) || v < range.start || v > range.end)
                return "slot " + juce::String ((int) slot) + " " + KarvoSonicAudioProcessor::parameterIDs[i]
                       + " = " + juce::String (v);
        }
    }
    if (s.activeSlot != 0 && s.activeSlot != 1)
        return "active slot " + juce::String (s.activeSlot);
    if (s.duration < 1 || s.duration > 8)
        return "duration " + juce::String (s.duration);

    const auto tree = p.parameters.copyState();
    if (tree.getType().toString() != "ParametersMk3")
        return "tree type " + tree.getType().toString();
    if (tree.hasProperty ("aiAnalysisDurationSeconds"))
        return "duration attribute left in the parameter tree";
    if (tree.getChildWithName ("KARVO_AB").isValid())
        return "slot element left in the parameter tree";
    return {};
}

/** Loads a block into p and checks that p either kept everything as it was or took a well-formed state
    that saves, loads into a second instance and saves again to the very same block. The second instance is
    a fresh one unless `second` is given (a load replaces everything it is compared on, so the fuzz target
    reuses one instead of constructing a processor per input). Returns a description of the first fault, or
    an empty string. */
inline juce::String checkLoadTakesWholeStateOrNothing (KarvoSonicAudioProcessor& p, const void* data, size_t size,
                                                      bool* changed = nullptr, KarvoSonicAudioProcessor* second = nullptr)
{
    const auto before = takeSnapshot (p);
    p.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    const auto after = takeSnapshot (p);
    if (changed != nullptr)
        *changed = ! (after == before);
    if (after == before)
        return {};

    if (auto fault = describeMalformedState (p, after); fault.isNotEmpty())
        return "loaded a malformed state: " + fault;

    const auto saved = saveState (p);
    const auto afterSave = takeSnapshot (p);
    std::unique_ptr<KarvoSonicAudioProcessor> own;
    if (second == nullptr)
        second = (own = std::make_unique<KarvoSonicAudioProcessor>()).get();
    auto& fresh = *second;
    loadState (fresh, saved);
    const auto reloaded = takeSnapshot (fresh);
    if (! reloaded.sameSettingsAs (afterSave))
        return "the saved state does not load back to the same settings";
    if (const auto resaved = saveState (fresh); resaved != saved)
        return "saving the reloaded state gives a different block:\n" + textOfBlock (saved) + "\n" + textOfBlock (resaved);
    return {};
}
/** For a block that vivoravi::state::problemWithSavedState accepts: loads it into p (whatever p held before)
    and checks that p holds exactly what the document says: each parameter it names at that value (as the
    parameter's own step gives it), the others at their defaults, the comparison slots it holds, the active slot
    and the analysis duration. Returns the first difference, or an empty string. */
inline juce::String checkAcceptedStateAppliesAsWritten (KarvoSonicAudioProcessor& p, const juce::MemoryBlock& block)
{
    const auto xml = xmlOfBlock (block); // parsing is safe here: the block has passed the processor's text check
    if (xml == nullptr)
        return "an accepted block does not parse";
    loadState (p, block);

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        float expected = ranged->convertFrom0to1 (ranged->getDefaultValue());
        for (auto* child : xml->getChildIterator())
            if (child->getTagName() != "KARVO_AB" && child->hasAttribute ("id") && child->getStringAttribute ("id") == id)
                expected = ranged->convertFrom0to1 (ranged->convertTo0to1 ((float) child->getStringAttribute ("value").getDoubleValue()));
        const float actual = p.parameters.getRawParameterValue (id)->load();
        if (actual != expected)
            return "parameter " + id + " holds " + juce::String (actual, 9) + " where the document says " + juce::String (expected, 9);
    }

    // The processor finds its elements by their exact names (the framework's getChildByName ignores case).
    auto childNamed = [] (const juce::XmlElement& parent, const char* name) -> const juce::XmlElement* {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName() == name)
                return child;
        return nullptr;
    };
    int expectedSlot = 0;
    if (const auto* ab = childNamed (*xml, "KARVO_AB"))
    {
        expectedSlot = ab->getIntAttribute ("activeSlot", 0);
        for (int s = 0; s < 2; ++s)
        {
            const auto* slot = childNamed (*ab, s == 0 ? "SlotA" : "SlotB");
            if (slot == nullptr)
                continue;
            const auto values = p.getABSlotValues (s);
            for (size_t i = 0; i < KarvoSonicAudioProcessor::parameterIDs.size(); ++i)
            {
                const auto* id = KarvoSonicAudioProcessor::parameterIDs[i];
                const auto expected = (float) slot->getStringAttribute (id).getDoubleValue();
                if (values[i] != expected)
                    return juce::String (s == 0 ? "slot A " : "slot B ") + id + " holds " + juce::String (values[i], 9)
                           + " where the document says " + juce::String (expected, 9);
            }
        }
    }
    if (p.activeSlot.load() != expectedSlot)
        return "active slot " + juce::String (p.activeSlot.load()) + " where the document says " + juce::String (expectedSlot);
    const int expectedDuration = xml->getIntAttribute ("aiAnalysisDurationSeconds", 2);
    if (p.aiAnalysisDurationSeconds.load() != expectedDuration)
        return "analysis duration " + juce::String (p.aiAnalysisDurationSeconds.load()) + " where the document says "
               + juce::String (expectedDuration);
    return {};
}

// Edited saved states, for the tests of what is refused: a fresh processor's block with its document edited as XML
// (paramElement, slotElement), then as text (replacing, nested).

inline juce::MemoryBlock editedState (const std::function<void (juce::XmlElement&)>& edit,
                                      const std::function<void (juce::String&)>& editText = {})
{
    KarvoSonicAudioProcessor p;
    auto xml = xmlOfBlock (saveState (p));
    edit (*xml);
    auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    if (editText)
        editText (text);
    return blockFromText (text);
}

inline juce::XmlElement& paramElement (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return *child;
    auto* added = root.createNewChildElement ("PARAM");
    added->setAttribute ("id", id);
    return *added;
}

inline juce::XmlElement& slotElement (juce::XmlElement& root, const char* name)
{
    return *root.getChildByName ("KARVO_AB")->getChildByName (name);
}

inline std::function<void (juce::String&)> replacingText (const juce::String& from, const juce::String& to)
{
    return [from, to] (juce::String& text) { text = text.replace (from, to); };
}

inline std::function<void (juce::String&)> nestedElements (int levels)
{
    return replacingText ("</ParametersMk3>", juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels)
                                              + "</ParametersMk3>");
}

/** Flips bit 6 of the first byte of the mix value in a saved block or preset file (its "1" of "100.0" becomes a
    "q"); false when there is no such value. */
inline bool flipFirstByteOfMixValue (juce::MemoryBlock& data)
{
    const std::string pattern = "id=\"mix\" value=\"";
    auto* begin = static_cast<char*> (data.getData());
    auto* end = begin + data.getSize();
    auto* at = std::search (begin, end, pattern.begin(), pattern.end());
    if (end - at <= (std::ptrdiff_t) pattern.size())
        return false;
    at[pattern.size()] ^= 0x40;
    return true;
}

/** A saved state that differs from a fresh instance in every respect a load can change: non-default
    parameters, different slots with B active, a duration of 6 s, and unknown content in the tree. */
inline juce::MemoryBlock makeBaselineState()
{
    KarvoSonicAudioProcessor p;
    auto set = [&p] (const char* id, float v) {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    set ("width", 40.0f);
    set ("airfreq", 15000.0f);
    p.setABSlot (1);
    set ("width", 70.0f);
    set ("monobasson", 1.0f);
    set ("bypass", 1.0f);
    p.aiAnalysisDurationSeconds = 6;

    auto xml = juce::parseXML (textOfBlock (saveState (p)));
    xml->setAttribute ("vendorNote", "kept");
    xml->createNewChildElement ("Extra")->setAttribute ("a", 1);
    return blockFromText (xml->toString (juce::XmlElement::TextFormat().singleLine()));
}
} // namespace vivoravi::test
