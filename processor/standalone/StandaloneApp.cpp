// The stand-alone application: the framework's plug-in window and audio settings, with one addition. The framework
// reads its settings file (~/.config/TALVEX VIVORAVI.settings) with a recursive XML parser, and the plug-in state
// stored in it with a base-64 decoder that allocates whatever size the text announces: a damaged or hostile file
// could end the application before its window opens. The file is checked first; one that does not hold together is
// moved aside (kept, with ".damaged" added to its name) and the application starts with default settings.

#include <JuceHeader.h>

#include "Base64Block.h"
#include "PluginProcessor.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>

namespace
{
constexpr juce::int64 maxSettingsBytes = 4 << 20;
constexpr int maxSettingsDepth = 64;

/** The deepest element nesting of an XML text, or -1 when the text breaks off inside markup. Comments, processing
    instructions, CDATA sections and quoted attribute values are skipped. */
int nestingDepth (const juce::String& text)
{
    const auto s = text.toStdString();
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '<')
            continue;
        auto skipPast = [&] (const char* end) {
            const auto at = s.find (end, i);
            if (at == std::string::npos)
                return false;
            i = at + std::strlen (end) - 1;
            return true;
        };
        if (s.compare (i, 4, "<!--") == 0) { if (! skipPast ("-->")) return -1; continue; }
        if (s.compare (i, 9, "<![CDATA[") == 0) { if (! skipPast ("]]>")) return -1; continue; }
        if (s.compare (i, 2, "<?") == 0 || s.compare (i, 2, "<!") == 0) { if (! skipPast (">")) return -1; continue; }
        const bool closing = i + 1 < s.size() && s[i + 1] == '/';
        char quote = 0;
        size_t j = i + 1;
        for (; j < s.size(); ++j)
        {
            if (quote != 0) { if (s[j] == quote) quote = 0; }
            else if (s[j] == '"' || s[j] == '\'') quote = s[j];
            else if (s[j] == '>') break;
        }
        if (j >= s.size())
            return -1;
        const bool empty = s[j - 1] == '/';
        if (closing)
            --depth;
        else if (! empty)
            deepest = std::max (deepest, ++depth);
        else
            deepest = std::max (deepest, depth + 1);
        i = j;
    }
    return deepest;
}

/** Why the settings file cannot be read safely, or "" when it can (or does not exist). */
juce::String problemWithSettings (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "it cannot be opened";
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxSettingsBytes + 1) > (size_t) maxSettingsBytes)
        return "it is larger than " + juce::String (maxSettingsBytes >> 20) + " MB";
    const auto text = bytes.toString();
    const auto depth = nestingDepth (text);
    if (depth < 0 || depth > maxSettingsDepth)
        return "it is not a settings document";
    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return "it is not a settings document";
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            const auto state = value->getStringAttribute ("val").toStdString();
            juce::MemoryBlock block;
            if (! vivoravi::decodeBase64Block (state.data(), state.size(), KarvoSonicAudioProcessor::maxStateBlockBytes, block))
                return "its plug-in state is damaged";
        }
    return {};
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";

        const auto file = options.getDefaultFile();
        if (const auto problem = problemWithSettings (file); problem.isNotEmpty())
        {
            const auto kept = file.getNonexistentSibling().withFileExtension (file.getFileExtension() + ".damaged");
            const bool moved = file.moveFileTo (kept);
            std::fprintf (stderr, "TALVEX VIVORAVI: the settings file %s was not read (%s); %s, starting with default settings\n",
                          file.getFullPathName().toRawUTF8(), problem.toRawUTF8(),
                          moved ? ("it is kept as " + kept.getFullPathName()).toRawUTF8() : "it could not be moved aside");
            if (! moved)
                options.folderName = {}; // no file at all rather than the damaged one
        }
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
