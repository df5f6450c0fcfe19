/*
 * Renders a list of inputs into one output folder with shared settings, on a pool of threads.
 * runBatch first works out each input's output name and refuses clashes and outputs that would
 * overwrite an input. It then adds up each readable input's work units for the progress figures.
 * Worker threads take the next index from a shared atomic counter, render that item and report it
 * to Progress, while the main thread redraws the bar every 100 ms. Once every thread has joined, a
 * summary table and a totals line go to stdout, and the exit status shows whether every item
 * succeeded.
 */
#include "Batch.h"
#include "AudioInput.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vivoravi::render
{
// Two inputs with the same base name in different folders map to the same output here; runBatch
// detects this and refuses the batch.
juce::File batchOutputFor (const juce::File& input, const juce::File& outDir, const RenderSettings& settings)
{
    return outDir.getChildFile (input.getFileNameWithoutExtension() + formatExtension (settings.formatOption.value_or (FileFormat::wav)));
}

namespace
{
// One input's slot in the batch; each worker writes only the outcome of the item whose index it
// took, so items need no lock.
struct Item
{
    juce::File input, output;
    juce::int64 work = 0; // from the header's length, for the progress figures; 0 when unreadable
    RenderOutcome outcome;
};

// Minutes and zero-padded seconds, with negatives clamped to zero: 125.4 s rounds to 125 and
// prints 2:05; minutes never roll into hours, so 3700 s prints 61:40.
juce::String formatDuration (double seconds)
{
    const int s = (int) std::lround (std::max (0.0, seconds));
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

juce::String fileLine (const Item& item)
{
    const auto& o = item.outcome;
    if (! o.ok)
        return item.input.getFileName() + ": FAILED: " + o.error;
    auto line = item.input.getFileName() + " -> " + item.output.getFileName() + ": " + formatLevel (o.input.integratedLufs)
                + " LUFS in, " + formatLevel (o.output.integratedLufs) + " LUFS out, true peak "
                + formatLevel (o.output.truePeakDbtp) + " dBTP";
    // The gain gets an explicit sign (+0.50); when it is not finite, the outcome's note takes its
    // place if there is one.
    if (std::isfinite (o.matchGainDb))
        line << ", gain " << (o.matchGainDb >= 0 ? "+" : "") << formatLevel (o.matchGainDb, 2) << " dB";
    else if (o.matchNote.isNotEmpty())
        line << ", " << o.matchNote;
    return line;
}

// Shared by the worker threads and the main thread's polling loop; every public call takes the
// mutex, so a finished file's lines and the bar never interleave on stderr.
class Progress
{
public:
    Progress (int numFiles, juce::int64 totalWork, std::function<juce::int64()> workDoneIn)
        : files (numFiles), total (std::max<juce::int64> (1, totalWork)), workDone (std::move (workDoneIn)),
          terminal (::isatty (STDERR_FILENO) != 0), start (std::chrono::steady_clock::now())
    {
    }

    /** A finished file: one line when stderr is not a terminal; on a terminal only failures and warnings
        get a line of their own above the bar. */
    void finished (const Item& item, int done)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The bar is erased first so the file's lines start at column 0, and it is redrawn below
        // them.
        clearBar();
        for (const auto& w : item.outcome.warnings)
            std::fprintf (stderr, "vivoravi-render: warning: %s: %s\n", item.input.getFileName().toRawUTF8(), w.toRawUTF8());
        // On a terminal a success only advances the bar's count; off a terminal no bar is drawn,
        // so every file gets a line.
        if (! terminal || ! item.outcome.ok)
            std::fprintf (stderr, "[%d/%d] %s\n", done, files, fileLine (item).toRawUTF8());
        filesDone = done;
        drawBar();
    }

    // Called by the main thread every 100 ms so the fraction and time estimate move between file
    // completions.
    void tick()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        drawBar();
    }

    void end()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        clearBar();
    }

private:
    void drawBar()
    {
        if (! terminal)
            return;
        // Progress is work done over total work, so a long file weighs more than a short one; the
        // clamp keeps the bar within its width if reported work overshoots the total.
        const double fraction = std::clamp ((double) workDone() / (double) total, 0.0, 1.0);
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        constexpr int width = 30;
        // Cells are truncated: a fraction of 0.55 fills 16 of 30 cells and shows 55%.
        const int filled = (int) (fraction * width);
        juce::String bar = "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled)
                           + "] " + juce::String (filesDone) + "/" + juce::String (files) + " files  "
                           + juce::String ((int) (fraction * 100.0)) + "%  ";
        // Remaining time extrapolates the elapsed rate: 40 s at fraction 0.25 gives 40 × 0.75 /
        // 0.25 = 120 s, shown as 2:00; before any progress or once every file is done, a
        // placeholder is shown.
        bar << (fraction > 0.0 && filesDone < files ? formatDuration (elapsed * (1.0 - fraction) / fraction) + " left"
                                                    : juce::String ("--:-- left"));
        // The carriage return goes back to the line start and ESC [K erases whatever a longer
        // earlier bar left, so the bar is redrawn in place.
        std::fprintf (stderr, "\r%s\033[K", bar.toRawUTF8());
        std::fflush (stderr);
        barShown = true;
    }

    void clearBar()
    {
        // Only erases when a bar was drawn, so nothing is written to a non-terminal stderr.
        if (barShown)
            std::fprintf (stderr, "\r\033[K");
        barShown = false;
    }

    const int files;
    const juce::int64 total;
    const std::function<juce::int64()> workDone;
    const bool terminal;
    const std::chrono::steady_clock::time_point start;
    std::mutex mutex;
    int filesDone = 0;
    bool barShown = false;
};

void printSummary (const std::vector<Item>& items, bool matching)
{
    // The name column fits the longest name, with at least 4 characters (the header's width) and
    // at most 48; paddedRight never cuts, so a longer name pushes its row's cells right.
    int nameWidth = 4;
    for (const auto& item : items)
        nameWidth = std::max (nameWidth, item.input.getFileName().length());
    nameWidth = std::min (nameWidth, 48);

    auto cell = [] (const juce::String& s, int w) { return s.paddedLeft (' ', w); };
    juce::String out = juce::String ("file").paddedRight (' ', nameWidth) + cell ("in LUFS", 10) + cell ("out LUFS", 10)
                       + cell ("in LU", 8) + cell ("out LU", 8) + cell ("out dBTP", 10) + cell ("gain dB", 9) + "\n";
    for (const auto& item : items)
    {
        const auto& o = item.outcome;
        out << item.input.getFileName().paddedRight (' ', nameWidth);
        if (! o.ok)
        {
            out << "  FAILED: " << o.error << "\n";
            continue;
        }
        // The gain cell shows the signed gain, or "none" when matching was on but no gain is
        // finite, or "-" when matching was off; the note appears only when matching is on and the
        // output's true peak exceeds matchedTruePeakLimitDbtp.
        out << cell (formatLevel (o.input.integratedLufs), 10) << cell (formatLevel (o.output.integratedLufs), 10)
            << cell (formatLevel (o.input.rangeLu), 8) << cell (formatLevel (o.output.rangeLu), 8)
            << cell (formatLevel (o.output.truePeakDbtp), 10)
            << cell (std::isfinite (o.matchGainDb) ? (o.matchGainDb >= 0 ? "+" : "") + formatLevel (o.matchGainDb, 2)
                                                   : juce::String (matching ? "none" : "-"),
                     9)
            << (o.output.truePeakDbtp > matchedTruePeakLimitDbtp && matching ? "  (true peak above -1 dBTP)" : "") << "\n";
    }
    std::printf ("%s", out.toRawUTF8());
}
} // namespace

int runBatch (const Options& options)
{
    // Input and folder paths are resolved against the working directory, as a shell would.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outDir = cwd.getChildFile (options.outDir);
    if (! outDir.exists())
        fail ("--out-dir folder does not exist: " + outDir.getFullPathName());
    if (! outDir.isDirectory())
        fail ("--out-dir is not a folder: " + outDir.getFullPathName());

    std::vector<Item> items;
    // Maps each output's full path to the first input that claimed it; with the default format,
    // a/x.wav and b/x.flac both give out/x.wav, and the second stops the batch naming both inputs.
    std::map<juce::String, juce::String> inputOfOutput;
    for (const auto& path : options.positional)
    {
        Item item;
        item.input = cwd.getChildFile (path);
        item.output = batchOutputFor (item.input, outDir, options.settings);
        const auto key = item.output.getFullPathName();
        if (const auto it = inputOfOutput.find (key); it != inputOfOutput.end())
            fail ("inputs " + it->second + " and " + item.input.getFullPathName() + " would both write "
                  + item.output.getFullPathName());
        inputOfOutput[key] = item.input.getFullPathName();
        items.push_back (item);
    }
    // Every output is checked against every input, including its own: by path, and, where both
    // files exist, by link target, so an input inside the output folder or a symlink to one is
    // caught.
    for (const auto& item : items)
        for (const auto& other : items)
            if (item.output == other.input
                || (item.output.existsAsFile() && other.input.existsAsFile()
                    && item.output.getLinkedTarget() == other.input.getLinkedTarget()))
                fail ("the output " + item.output.getFullPathName() + " would replace the input "
                      + other.input.getFullPathName());

    juce::int64 totalWork = 0;
    {
        // Each input is opened once only to read its length; one that does not open keeps work 0
        // and adds nothing to the total.
        for (auto& item : items)
            if (const auto opened = openAudioFile (item.input); opened.input != nullptr)
                totalWork += item.work = workUnits (opened.input->length, options.settings);
    }

    // At most one thread per input; a jobs value of 0 or less means one per CPU. With no inputs,
    // jobs is 0 and no thread starts.
    const int jobs = std::min ((int) items.size(), options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    // Work done per input, counted by its render as it goes; the whole file's once it has finished.
    std::vector<std::atomic<juce::int64>> processed (items.size());
    Progress progress ((int) items.size(), totalWork, [&processed] {
        juce::int64 sum = 0;
        for (const auto& p : processed)
            sum += p.load();
        return sum;
    });
    // Each fetch-and-increment of next hands one thread a distinct index, so no item is rendered
    // twice; done counts finished items for the polling loop.
    std::atomic<int> next { 0 }, done { 0 };
    const auto started = std::chrono::steady_clock::now();

    auto worker = [&] {
        // Each thread stops at the first index it takes past the end.
        for (int i = next++; i < (int) items.size(); i = next++)
        {
            auto& item = items[(size_t) i];
            item.outcome = renderFile (options.settings, item.input, item.output, &processed[(size_t) i]);
            // Setting the counter to the whole estimate afterwards makes a finished or failed file
            // count in full, so the bar reaches 100% even if the render reported less.
            processed[(size_t) i] = item.work;
            // ++done runs before finished, giving this file's place in completion order.
            progress.finished (item, ++done);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back (worker);
    // The main thread only polls and redraws; done is raised before a file's report is printed, so
    // the loop can end while a last report is still being written.
    while (done.load() < (int) items.size())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        progress.tick();
    }
    // Joining before end() lets any finished() call still running complete before the bar is
    // finally cleared.
    for (auto& t : threads)
        t.join();
    progress.end();

    printSummary (items, options.settings.matchLoudness);
    // Exit status 0 only when every item's outcome is ok.
    const auto ok = (int) std::count_if (items.begin(), items.end(), [] (const Item& i) { return i.outcome.ok; });
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("rendered %d of %d files into %s in %.1f s (%d job%s)\n", ok, (int) items.size(),
                 outDir.getFullPathName().toRawUTF8(), seconds, jobs, jobs == 1 ? "" : "s");
    return ok == (int) items.size() ? 0 : 1;
}
} // namespace vivoravi::render
