// One JUCE GUI initialiser for the whole test executable: editor and component tests need the
// message manager, fonts and the desktop singleton. Painting into an image needs no display.

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
class GuiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new GuiTestEnvironment);
} // namespace
