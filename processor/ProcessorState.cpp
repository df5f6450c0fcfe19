#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <set>

// Saved state and A/B comparison slots. The layout of the saved block and the names in its document are in
// StateFormat.h.
//
// A saved block comes from a project file and is untrusted. Before anything reaches the framework's XML
// parser, the text is checked by StateTextCheck below: the framework's parser, the XmlElement tree and
// ValueTree::fromXml are all recursive (deep nesting would overflow the stack), every tag and attribute
// name goes through the global string pool (many distinct names cost quadratic time), unknown entities
// refer to a DTD that could expand without bound, and invalid UTF-8 makes the framework's string
// conversion read past the end of its input. Blocks outside the checked subset are ignored as a whole.

namespace
{
namespace format = vivoravi::state::format;

// Bounds for a state document. A real one is about 3 kB, 3 levels deep, with about 110 names.
constexpr size_t maxStateTextBytes = format::maxTextBytes;
constexpr int maxStateDepth = 32;
constexpr int maxStateNames = 4096;   // elements plus attributes

const juce::Identifier stateTreeType { format::rootTag };
const juce::Identifier durationAttribute { format::durationAttribute };
const juce::Identifier abElementType { format::abElement };
const juce::Identifier activeSlotAttribute { format::activeSlotAttribute };
const juce::Identifier slotElementTypes[2] { format::slotElements[0], format::slotElements[1] };
const juce::Identifier paramElementType { format::paramElement };
const juce::Identifier paramIdAttribute { format::paramIdAttribute };
const juce::Identifier paramValueAttribute { format::paramValueAttribute };

/** Accepts a strict, well-formed subset of XML that the framework's parser reads with the same structure,
    and checks the bounds above. Plain UTF-8, no DOCTYPE, only the five named entities and numeric character
    references, ASCII names, quoted attribute values, balanced tags. Whitespace and comments may appear where
    the framework's parser skips them, processing instructions only before the root element; anything after
    the root element is ignored, as the parser ignores it. No attribute name starts with "base64:". */
class StateTextCheck
{
public:
    StateTextCheck (const char* text, size_t size) noexcept
        : p (reinterpret_cast<const unsigned char*> (text)), end (p + size) {}

    bool run() noexcept
    {
        if (! isValidUtf8())
            return refuse ("is not valid UTF-8 text (or holds a zero byte)");

        if (! skipMisc())
            return false;

        return element (1);
    }

    /** Why run() refused the text. */
    const char* problem() const noexcept { return why; }

private:
    const unsigned char* p;
    const unsigned char* const end;
    int names = 0;
    const char* why = "is not well-formed XML of the form the plug-in writes";

    // The reasons below name the bounds in words.
    static_assert (maxStateDepth == 32 && maxStateNames == 4096);

    bool refuse (const char* reason) noexcept
    {
        why = reason;
        return false;
    }

    bool isValidUtf8() const noexcept
    {
        for (auto* s = p; s < end;)
        {
            const unsigned c = *s;
            if (c == 0)
                return false;
            if (c < 0x80) { ++s; continue; }

            int extra = 0;
            juce::uint32 cp = 0, minimum = 0;
            if ((c & 0xe0) == 0xc0)      { extra = 1; cp = c & 0x1f; minimum = 0x80; }
            else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0f; minimum = 0x800; }
            else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07; minimum = 0x10000; }
            else return false;

            if (end - s <= extra)
                return false;
            for (int i = 1; i <= extra; ++i)
            {
                if ((s[i] & 0xc0) != 0x80)
                    return false;
                cp = (cp << 6) | (s[i] & 0x3fu);
            }
            if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;
            s += extra + 1;
        }
        return true;
    }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    /** Moves p past the next occurrence of s; false when there is none. */
    bool skipPast (const char* s) noexcept
    {
        const auto n = std::strlen (s);
        for (; (size_t) (end - p) >= n; ++p)
            if (std::memcmp (p, s, n) == 0) { p += n; return true; }
        return false;
    }

    static bool isSpace (unsigned c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isNameChar (unsigned c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipSpace() noexcept { while (p < end && isSpace (*p)) ++p; }

    /** Whitespace, comments and processing instructions. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))      { p += 4; if (! skipPast ("-->")) return false; }
            else if (startsWith ("<?"))   { p += 2; if (! skipPast ("?>")) return false; }
            else return true;
        }
    }

    bool name() noexcept
    {
        if (p >= end || ! isNameChar (*p))
            return false;
        while (p < end && isNameChar (*p))
            ++p;
        // A name ends at ASCII markup or whitespace; anything else is outside the accepted subset.
        if (! (p < end && (*p == '=' || *p == '>' || *p == '/' || isSpace (*p))))
            return false;
        return ++names <= maxStateNames || refuse ("has more than 4096 element and attribute names");
    }

    /** p is at '&'. */
    bool entity() noexcept
    {
        ++p;
        for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto n = std::strlen (named);
            if ((size_t) (end - p) < n)
                continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i)   // the parser compares these without regard to case
                same = (p[i] >= 'A' && p[i] <= 'Z' ? p[i] + ('a' - 'A') : p[i]) == (unsigned char) named[i];
            if (same)
            {
                p += n;
                return true;
            }
        }

        if (p >= end || *p != '#')
            return refuse ("uses an entity other than &amp; &lt; &gt; &quot; &apos; or a character reference");
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (d < 0 || digits >= (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) d;
        }
        if (p >= end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++p;
        return true;
    }

    bool quotedValue() noexcept
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const auto quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '&') { if (! entity()) return false; }
            else ++p;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }

    /** p is at the '<' of an element at the given depth. */
    bool element (int depth) noexcept
    {
        if (depth > maxStateDepth)
            return refuse ("nests elements deeper than 32 levels");
        if (p >= end || *p != '<')
            return false;
        ++p;
        if (! name())
            return false;

        for (;;)
        {
            skipSpace();
            if (p >= end)
                return false;
            if (*p == '/')
                return end - p >= 2 && p[1] == '>' && (p += 2, true);
            if (*p == '>')
            {
                ++p;
                return content (depth);
            }
            // The framework decodes an attribute named "base64:..." as a binary block whose length it takes
            // from the text unchecked (a huge or negative length aborts the allocation): no such names.
            if (startsWith ("base64:") || ! name())
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! quotedValue())
                return false;
        }
    }

    /** Children and text of an element, up to and including its closing tag. */
    bool content (int depth) noexcept
    {
        for (;;)
        {
            if (p >= end)
                return false;
            if (*p == '<')
            {
                // No processing instructions inside elements: followed by text, one sends the framework's
                // parser into an endless loop.
                if (startsWith ("<!--"))            { p += 4; if (! skipPast ("-->")) return false; }
                else if (startsWith ("<?"))         return false;
                else if (startsWith ("<![CDATA["))  { p += 9; if (! skipPast ("]]>")) return false; }
                else if (startsWith ("</"))         { p += 2; return skipPast (">"); }
                else if (! element (depth + 1))     return false;
            }
            else if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }
};

/** The parser keeps repeated attributes, and a tree reads the first copy while writing XML keeps only the
    last. Only the first copy of each name is kept, throughout the document, so that what was read is what
    is written again. */
void keepFirstOfRepeatedAttributes (juce::XmlElement& e)
{
    std::set<juce::String> seen;
    juce::StringArray names, values;
    bool repeated = false;
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        if (! seen.insert (e.getAttributeName (i)).second)
        {
            repeated = true;
            continue;
        }
        names.add (e.getAttributeName (i));
        values.add (e.getAttributeValue (i));
    }
    if (repeated)
    {
        e.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            e.setAttribute (juce::Identifier (names[i]), values[i]);
    }
    for (auto* child : e.getChildIterator())
        keepFirstOfRepeatedAttributes (*child);   // depth is bounded by StateTextCheck
}

/** The "PARAM" child of a state tree for a parameter identifier (invalid when there is none). */
juce::ValueTree findParameterElement (const juce::ValueTree& tree, const juce::String& parameterID)
{
    for (const auto& child : tree)
        if (child.getProperty (paramIdAttribute).toString() == parameterID)
            return child;
    return {};
}

/** True for a text with an exponent of more than four digits after its leading zeros, such as "1e99999999999":
    the framework's number reading accumulates the exponent in an int without a bound and overflows it. No
    saved state holds one; four digits already reach far past the doubles. */
bool hasOverlongExponent (const juce::String& text)
{
    for (auto s = text.getCharPointer(); ! s.isEmpty(); ++s)
    {
        if (*s != 'e' && *s != 'E')
            continue;
        auto d = s + 1;
        if (*d == '+' || *d == '-')
            ++d;
        while (*d == '0')
            ++d;
        int digits = 0;
        for (; *d >= '0' && *d <= '9'; ++d)
            ++digits;
        if (digits > 4)
            return true;
    }
    return false;
}

/** The framework's text-to-number reading of a property, as a double; NaN (which refuses the document) for a
    text that reading cannot take safely. */
double readNumber (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;
    if (value->isString() && hasOverlongExponent (value->toString()))
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double> (*value);
}

/** The framework's reading of a property as a whole number (leading digits, wrapping around past the int's
    range), without its undefined negation of the lowest int ("-2147483648"). */
int readWholeNumber (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;
    if (! value->isString())
        return static_cast<int> (*value);
    const auto text = value->toString();
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative)
        ++s;
    juce::uint32 digits = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        digits = digits * 10u + (juce::uint32) (*s - '0');
    return (int) (negative ? 0u - digits : digits);
}
} // namespace

//==============================================================================
namespace vivoravi::state
{
ValueFault faultOf (int index, double value) noexcept
{
    const auto& p = params::table[(size_t) index];
    if (! (value >= (double) p.minimum && value <= (double) p.maximum))
        return ValueFault::outsideRange;
    if (p.kind != params::Kind::real && value != std::floor (value))
        return ValueFault::notWhole;
    return ValueFault::none;
}

bool readNumberText (const juce::String& text, double& value)
{
    // What the framework's reading of a property takes whole: optional sign, digits with an optional point,
    // an optional exponent of at most four digits (the framework accumulates the exponent in an int without a
    // bound, so a longer one overflows it; four digits already reach far past the doubles). Anything else ("abc",
    // "1x", "nan", "inf", an empty text) it would read as a number all the same, usually 0.
    const auto t = text.trim();
    const auto* s = t.toRawUTF8();
    auto digits = [&s] { int n = 0; for (; *s >= '0' && *s <= '9'; ++s) ++n; return n; };
    if (*s == '+' || *s == '-')
        ++s;
    int mantissa = digits();
    if (*s == '.')
    {
        ++s;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (*s == 'e' || *s == 'E')
    {
        ++s;
        if (*s == '+' || *s == '-')
            ++s;
        if (const int n = digits(); n == 0 || n > 4)
            return false;
    }
    if (*s != 0)
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

namespace
{
/** Text from the document, short and on one line, for a message. */
juce::String quoted (const juce::String& s)
{
    juce::String shown;
    for (auto c : (s.length() > 40 ? s.substring (0, 40) : s))
        shown << (c < 0x20 || c == 0x7f ? (juce::juce_wchar) '?' : c);
    return "'" + shown + (s.length() > 40 ? "...'" : "'");
}

/** Why a value text would not give the parameter exactly that value, or "". `where` names the element. */
juce::String problemWithValueText (int index, const juce::String& text, const juce::String& where)
{
    const auto& p = params::table[(size_t) index];
    const auto id = quoted (juce::String (p.id.data(), p.id.size()));
    double v = 0.0;
    if (! readNumberText (text, v))
        return where + "sets " + id + " to " + quoted (text) + ", which is not a number";
    switch (faultOf (index, v))
    {
        case ValueFault::outsideRange:
            return where + "sets " + id + " to " + text.trim() + ", outside " + juce::String (p.minimum) + " to "
                   + juce::String (p.maximum);
        case ValueFault::notWhole:
            return where + "sets " + id + " to " + text.trim() + "; it takes a whole number from "
                   + juce::String (p.minimum) + " to " + juce::String (p.maximum);
        case ValueFault::none: break;
    }
    return {};
}

/** The first element below (or at) e that repeats an attribute, which the processor would read only once. */
juce::String repeatedAttribute (const juce::XmlElement& e)
{
    std::set<juce::String> seen;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (! seen.insert (e.getAttributeName (i)).second)
            return "repeats the attribute " + quoted (e.getAttributeName (i)) + " in <" + e.getTagName() + ">";
    for (auto* child : e.getChildIterator())
        if (auto problem = repeatedAttribute (*child); problem.isNotEmpty())
            return problem;
    return {};
}

juce::String problemWithSlots (const juce::XmlElement& ab)
{
    // Read as a whole number by the processor, which stops at a point or an exponent: plain digits only.
    if (ab.hasAttribute (activeSlotAttribute.toString()))
        if (const auto text = ab.getStringAttribute (activeSlotAttribute.toString()).trim(); text != "0" && text != "1")
            return "sets the active comparison slot to " + quoted (text) + " (0 for A or 1 for B)";
    for (size_t s = 0; s < 2; ++s)
    {
        const auto name = slotElementTypes[s].toString();
        int copies = 0;
        for (auto* slot : ab.getChildIterator())
        {
            // The processor finds its elements by their exact names; one that differs only in case would be
            // skipped (the framework's own look-ups ignore case, so they are no guide).
            if (slot->getTagName() != name)
            {
                if (slot->getTagName().equalsIgnoreCase (name))
                    return "holds <" + slot->getTagName() + ">, which the plug-in does not read as <" + name + ">";
                continue;
            }
            if (++copies > 1)
                return "holds comparison slot <" + name + "> twice";
            const auto where = "in <" + name + "> ";
            for (int i = 0; i < slot->getNumAttributes(); ++i)
                if (! params::contains (KarvoSonicAudioProcessor::parameterIDs, slot->getAttributeName (i).toStdString()))
                    return where + "sets an unknown parameter " + quoted (slot->getAttributeName (i));
            for (const auto* id : KarvoSonicAudioProcessor::parameterIDs)
            {
                if (! slot->hasAttribute (id))
                    return where + "gives no value for " + quoted (id);
                if (auto problem = problemWithValueText (params::indexOf (id), slot->getStringAttribute (id), where); problem.isNotEmpty())
                    return problem;
            }
        }
    }
    return {};
}
} // namespace

juce::String problemWithSavedState (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    constexpr auto header = format::headerBytes;
    if (data == nullptr || size < header + 1)
        return "is too short to be a saved state";
    if (juce::ByteOrder::littleEndianInt (bytes) != format::magicNumber)
        return "is not a saved state (no magic number)";
    const auto length = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return "has an empty document";
    if ((juce::uint64) length > maxStateTextBytes)
        return "holds a document larger than " + juce::String ((int) maxStateTextBytes) + " bytes";
    if ((juce::uint64) length + header + 1 > size)
        return "is truncated: its document is shorter than its length field says";
    if (bytes[header + (size_t) length] != 0 || (juce::uint64) length + header + 1 != size)
        return "does not end where its length field says";

    StateTextCheck check (bytes + header, (size_t) length);
    if (! check.run())
        return juce::String ("holds a document that ") + check.problem();
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + header, (int) length));
    if (xml == nullptr)
        return "holds a document that is not well-formed XML";
    if (xml->getTagName() != stateTreeType.toString())
        return "holds <" + xml->getTagName().substring (0, 40) + ">, not this plug-in's <" + stateTreeType.toString() + ">";
    if (auto problem = repeatedAttribute (*xml); problem.isNotEmpty())
        return problem;

    if (xml->hasAttribute (durationAttribute.toString()))
        if (const auto text = xml->getStringAttribute (durationAttribute.toString()).trim();
            text.length() != 1 || text[0] < '1' || text[0] > '8')
            return "sets the analysis duration to " + quoted (text) + " (a whole number of seconds from 1 to 8)";

    std::array<bool, params::count> seen {};
    int slotBlocks = 0;
    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName() != abElementType.toString() && child->getTagName().equalsIgnoreCase (abElementType.toString()))
            return "holds <" + child->getTagName() + ">, which the plug-in does not read as <" + abElementType.toString() + ">";
        if (child->getTagName() == abElementType.toString())
        {
            if (++slotBlocks > 1)
                return "holds two blocks of comparison slots";
            if (auto problem = problemWithSlots (*child); problem.isNotEmpty())
                return problem;
            continue;
        }
        if (! child->hasAttribute (paramIdAttribute.toString()))
            continue; // read by nobody, kept as it is
        const auto id = child->getStringAttribute (paramIdAttribute.toString());
        const int index = params::indexOf (id.toStdString());
        if (index == params::count)
            return "sets an unknown parameter " + quoted (id);
        if (seen[(size_t) index])
            return "sets " + quoted (id) + " twice";
        seen[(size_t) index] = true;
        if (! child->hasAttribute (paramValueAttribute.toString()))
            return "gives no value for " + quoted (id);
        if (auto problem = problemWithValueText (index, child->getStringAttribute (paramValueAttribute.toString()), {});
            problem.isNotEmpty())
            return problem;
    }
    return {};
}
} // namespace vivoravi::state

//==============================================================================
void KarvoSonicAudioProcessor::initialiseABSlots()
{
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        for (auto& s : abSlotValues)
            s.fill (0.0f);
        abSlotValid = { false, false };
    }
    activeSlot.store (0);
    captureABSnapshot (0);
    captureABSnapshot (1);
}

void KarvoSonicAudioProcessor::captureABSnapshot (int slot)
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    auto& target = abSlotValues[slot > 0 ? 1 : 0];
    for (size_t i = 0; i < parameterIDs.size(); ++i)
        target[i] = parameters.getRawParameterValue (parameterIDs[i])->load();
    abSlotValid[slot > 0 ? 1 : 0] = true;
}

void KarvoSonicAudioProcessor::setABSlot (int slot)
{
    const int target = slot > 0 ? 1 : 0;
    int current = 0;
    SlotValues values {};
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        current = activeSlot.load() > 0 ? 1 : 0;

        captureABSnapshot (current);
        if (! abSlotValid[(size_t) target])
        {
            abSlotValues[(size_t) target] = abSlotValues[(size_t) current];
            abSlotValid[(size_t) target] = true;
        }
        activeSlot.exchange (target);
        values = abSlotValues[(size_t) target];
    }

    // The host hears of each change with no lock of ours held: a host may take a lock of its own inside its
    // parameter callback while another of its threads saves or loads the state.
    if (current == target)
        return;
    for (size_t i = 0; i < parameterIDs.size(); ++i)
        if (auto* param = parameters.getParameter (parameterIDs[i]))
            param->setValueNotifyingHost (param->convertTo0to1 (values[i]));
}

KarvoSonicAudioProcessor::SlotValues KarvoSonicAudioProcessor::getABSlotValues (int slot) const
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    return abSlotValues[slot > 0 ? 1 : 0];
}

bool KarvoSonicAudioProcessor::isABSlotValid (int slot) const
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    return abSlotValid[slot > 0 ? 1 : 0];
}

//==============================================================================
void KarvoSonicAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        writeState (destData);
    }
    catch (...)
    {
        destData.reset(); // no state rather than part of one
    }
}

void KarvoSonicAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        applyState (data, sizeInBytes);
    }
    catch (...)
    {
    }
}

void KarvoSonicAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    int slot = 0;
    std::array<SlotValues, 2> slots {};
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        slot = activeSlot.load() > 0 ? 1 : 0;
        captureABSnapshot (slot);
        slots = abSlotValues;
    }

    auto state = parameters.copyState();
    state.setProperty (durationAttribute, aiAnalysisDurationSeconds.load(), nullptr);

    juce::ValueTree ab (abElementType);
    ab.setProperty (activeSlotAttribute, slot, nullptr);
    for (size_t s = 0; s < 2; ++s)
    {
        juce::ValueTree slotTree (slotElementTypes[s]);
        for (size_t i = 0; i < parameterIDs.size(); ++i)
            slotTree.setProperty (parameterIDs[i], (double) slots[s][i], nullptr);
        ab.appendChild (slotTree, nullptr);
    }
    state.appendChild (ab, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

bool KarvoSonicAudioProcessor::applyState (const void* data, int sizeInBytes)
{
    // Block layout: magic, length, text. Everything up to the commit below only reads; any failure returns.
    if (data == nullptr || sizeInBytes <= (int) format::headerBytes)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != format::magicNumber)
        return false;
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return false;

    // The text ends at the length field, the block's end or the first zero byte, whichever comes first.
    const auto* text = bytes + format::headerBytes;
    const auto available = std::min ((size_t) length, (size_t) sizeInBytes - format::headerBytes);
    const auto scanned = std::min (available, maxStateTextBytes + 1);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, scanned));
    const auto textSize = zero != nullptr ? (size_t) (zero - text) : scanned;
    if (textSize > maxStateTextBytes || ! StateTextCheck (text, textSize).run())
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textSize));
    if (xml == nullptr || ! xml->hasTagName (stateTreeType.toString()))
        return false;

    keepFirstOfRepeatedAttributes (*xml);

    // Rebuilt under the tree's own type, so that a root accepted regardless of letter case is written
    // back as "ParametersMk3".
    juce::ValueTree tree (stateTreeType);
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    const int duration = tree.hasProperty (durationAttribute)
                             ? juce::jlimit (1, 8, readWholeNumber (tree, durationAttribute, 2))
                             : 2;
    tree.removeProperty (durationAttribute, nullptr);

    int newActiveSlot = 0;
    std::array<SlotValues, 2> newValues {};
    std::array<bool, 2> newValid { false, false };

    if (const auto ab = tree.getChildWithName (abElementType); ab.isValid())
    {
        newActiveSlot = readWholeNumber (ab, activeSlotAttribute, 0) > 0 ? 1 : 0;

        for (size_t s = 0; s < 2; ++s)
        {
            const auto slotTree = ab.getChildWithName (slotElementTypes[s]);
            if (! slotTree.isValid())
                continue;

            for (size_t i = 0; i < parameterIDs.size(); ++i)
            {
                const double v = readNumber (slotTree, parameterIDs[i], 0.0);
                if (std::isnan (v))
                    return false;
                // Limited to the parameter's range before narrowing, which also keeps the conversion
                // to float defined for any double.
                const auto& range = parameters.getParameterRange (parameterIDs[i]);
                newValues[s][i] = (float) juce::jlimit ((double) range.start, (double) range.end, v);
            }
            newValid[s] = true;
        }
    }

    // Every "KARVO_AB" child goes, not only the one read: a second one left in the tree would be written
    // again before the fresh one and shadow it at the next load.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (abElementType))
            tree.removeChild (i, nullptr);

    // The parameter tree applies every child whose "id" names a parameter, in order, so the last one wins;
    // earlier ones are dropped here so that exactly one child per parameter is kept and saved again. Its
    // value is written as the parameter will hold it (limited to the range, snapped to the step), because
    // the tree itself is only updated for values that change: text such as "20" for a switch would
    // otherwise stay in the tree and be saved again. A value that reads as NaN would pass the parameters'
    // range limits unchanged, so such a document is refused.
    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        juce::ValueTree child;
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            if (tree.getChild (i).getProperty (paramIdAttribute).toString() != ranged->getParameterID())
                continue;
            if (child.isValid())
                tree.removeChild (i, nullptr);
            else
                child = tree.getChild (i);
        }
        if (! child.isValid())
        {
            child = juce::ValueTree (paramElementType);
            child.setProperty (paramIdAttribute, ranged->getParameterID(), nullptr);
            tree.appendChild (child, nullptr);
        }
        const double v = readNumber (child, paramValueAttribute, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()));
        if (std::isnan (v))
            return false;
        const auto limited = (float) juce::jlimit (-1.0e30, 1.0e30, v);
        child.setProperty (paramValueAttribute, (double) ranged->convertFrom0to1 (ranged->convertTo0to1 (limited)), nullptr);
    }

    // Commit. The parameters take their new values first, each change notifying the host, with no lock held
    // (neither ours nor the tree's); replacing the tree afterwards then finds every value in place and
    // notifies nobody while it holds the tree's lock. Only the slot data is swapped under our lock.
    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        const auto child = findParameterElement (tree, ranged->getParameterID());
        const auto value = ranged->convertTo0to1 ((float) readNumber (child, paramValueAttribute, 0.0));
        if (value != ranged->getValue())
            ranged->setValueNotifyingHost (value);
    }
    parameters.replaceState (tree);

    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    aiAnalysisDurationSeconds.store (duration);
    abSlotValues = newValues;
    abSlotValid = newValid;
    activeSlot.exchange (newActiveSlot);

    if (! abSlotValid[(size_t) newActiveSlot])
        captureABSnapshot (newActiveSlot);
    const auto other = (size_t) (1 - newActiveSlot);
    if (! abSlotValid[other])
    {
        abSlotValues[other] = abSlotValues[(size_t) newActiveSlot];
        abSlotValid[other] = true;
    }
    return true;
}
