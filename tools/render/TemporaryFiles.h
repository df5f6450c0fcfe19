#pragma once

// Temporary output files that must not outlive a failed or interrupted render.

#include <JuceHeader.h>

namespace vivoravi::render
{
/** Deletes its file when it goes out of scope unless the file has been moved away by then, and keeps the
    path where the handler of installInterruptCleanup() finds it. */
class TemporaryFileGuard
{
public:
    explicit TemporaryFileGuard (const juce::File& file);
    ~TemporaryFileGuard();

    TemporaryFileGuard (const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator= (const TemporaryFileGuard&) = delete;

private:
    juce::File file;
    int slot = -1;
};

/** On SIGINT, SIGTERM or SIGHUP: removes every guarded temporary file, then ends the process as the signal
    would have. */
void installInterruptCleanup();

/** Moves a finished temporary file onto its destination in one step (rename): an existing file there is
    replaced, never removed first, and a folder there is left alone and fails the move. Returns an error text
    or "". */
juce::String moveIntoPlace (const juce::File& temporary, const juce::File& destination);
} // namespace vivoravi::render
