#include "PluginProcessor.h"

#include <cmath>

// Live-input analysis: capture on the audio thread, result on the message thread.
//
// Threads: the message thread writes analysisStartRequested, analysisState (running, idle) and
// analysisProgress (0); the audio thread takes the request with an exchange, keeps the working state
// (plain members, audio thread only), writes analysisProgress and, at the end of a capture, the result
// followed by a releasing compare-and-exchange to done or failed. The message thread takes done with an
// acquiring compare-and-exchange and only then reads the result.
//
// Every request and every cancel also numbers the state word anew. A capture remembers the word it was armed
// with and publishes only into that word, so a result that completes while the message thread cancels, or
// cancels and re-arms, is discarded instead of being handed over as the result of the new request.

namespace
{
constexpr double bandCornersHz[4] = { 150.0, 600.0, 3500.0, 10000.0 };
constexpr double clipLevel = 0.999;

double limitTo (double value, double low, double high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

constexpr unsigned stateMask = 3u;

AnalysisState stateOf (int word) noexcept
{
    return (AnalysisState) ((unsigned) word & stateMask);
}

int withState (int word, AnalysisState state) noexcept
{
    return (int) (((unsigned) word & ~stateMask) | (unsigned) state);
}

/** The next number above the word's, with the given state. */
int renumbered (int word, AnalysisState state) noexcept
{
    return (int) ((((unsigned) word & ~stateMask) + stateMask + 1u) | (unsigned) state);
}
} // namespace

GentleSettings gentleSettingsFor (const AnalysisMeasures& m) noexcept
{
    const bool clean = m.clipRate <= 0.002;
    const double unlessClipped = clean ? 1.0 : 0.0;
    GentleSettings g;
    g.bassAmount = (float) (unlessClipped * (m.p0 < 0.16 ? -14.0 : (m.p0 > 0.38 ? 14.0 : 0.0)));
    g.bassComp = (float) ((m.crestDb > 8.5 && clean) ? limitTo ((m.crestDb - 8.5) * 1.5, 0.0, 12.0) : 0.0);
    g.clarityFreq = (float) (m.p4 > 0.24 ? 0.72 : 0.52);
    g.clarity = (float) (unlessClipped * limitTo ((0.27 - m.p2) * 45.0 + (0.2 - m.p3) * 18.0, 0.0, 12.0));
    g.airFreq = (float) (m.p4 < 0.08 ? 10500.0 : 8000.0);
    g.air = (float) (unlessClipped * limitTo ((0.18 - m.p4) * 45.0, 0.0, 7.0));
    g.width = (float) ((m.correlation < -0.15 || m.sideRatio < 0.005) ? 0.0
                                                                       : ((m.sideRatio < 0.15 && m.correlation > 0.8) ? 12.0 : 5.0));
    g.monoBass = 100.0f;
    g.monoBassOn = m.lowSideRatio > 0.04 ? 1.0f : 0.0f;
    g.input = g.drive = g.harmonicsAmount = g.outputDrive = 0.0f;
    return g;
}

void KarvoSonicAudioProcessor::prepareAnalysisBands()
{
    for (size_t k = 0; k < bandCoefficient.size(); ++k)
        bandCoefficient[k] = vivoravi::onePoleCoefficient (vivoravi::limitFrequency (bandCornersHz[k], currentSampleRate),
                                                           currentSampleRate);
}

//==============================================================================
void KarvoSonicAudioProcessor::requestAnalysis() noexcept
{
    analysisProgress.store (0.0f, std::memory_order_relaxed);
    analysisState.store (renumbered (analysisState.load (std::memory_order_relaxed), AnalysisState::running),
                         std::memory_order_relaxed);
    analysisStartRequested.store (true, std::memory_order_release);
}

void KarvoSonicAudioProcessor::cancelAnalysis() noexcept
{
    analysisStartRequested.store (false, std::memory_order_relaxed);
    analysisProgress.store (0.0f, std::memory_order_relaxed);
    analysisState.store (renumbered (analysisState.load (std::memory_order_relaxed), AnalysisState::idle),
                         std::memory_order_relaxed);
}

AnalysisState KarvoSonicAudioProcessor::getAnalysisState() const noexcept
{
    return stateOf (analysisState.load (std::memory_order_acquire));
}

bool KarvoSonicAudioProcessor::takeAnalysisResult (GentleSettings& result) noexcept
{
    int expected = analysisState.load (std::memory_order_relaxed);
    if (stateOf (expected) != AnalysisState::done
        || ! analysisState.compare_exchange_strong (expected, withState (expected, AnalysisState::idle),
                                                    std::memory_order_acquire, std::memory_order_relaxed))
        return false;

    for (size_t i = 0; i < GentleSettings::fields.size(); ++i)
        result.*GentleSettings::fields[i].value = gentleSettings[i].load (std::memory_order_relaxed);
    analysisProgress.store (0.0f, std::memory_order_relaxed);
    return true;
}

//==============================================================================
void KarvoSonicAudioProcessor::analysisTap (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept
{
    if (analysisStartRequested.exchange (false, std::memory_order_acquire))
    {
        // The request's word, or a later one when the message thread has cancelled since: then nothing runs.
        analysisArmedWord = analysisState.load (std::memory_order_relaxed);
        if (stateOf (analysisArmedWord) != AnalysisState::running)
        {
            analysisArmed = false;
            return;
        }
        const int seconds = juce::jlimit (1, 8, aiAnalysisDurationSeconds.load (std::memory_order_relaxed));
        analysisArmed = true;
        analysisTargetSamples = (juce::int64) ((double) seconds * currentSampleRate + 0.5);
        analysisClipCount = 0;
        analysisSampleCount = 0;
        analysisPeak = 0.0;
        for (auto& filter : bandLowpassState)
            filter = {};
        bandEnergy = {};
        sumLeftSquared = sumRightSquared = sumLeftRight = sumSideSquared = sumLowSideSquared = 0.0;
    }
    else if (analysisState.load (std::memory_order_relaxed) != analysisArmedWord)
    {
        analysisArmed = false; // cancelled, timed out or re-requested
    }

    if (! analysisArmed)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    for (int i = 0; i < numSamples && analysisArmed; ++i)
        analyzeAISample (left[i], right[i]);

    if (analysisArmed && analysisTargetSamples > 0)
        analysisProgress.store ((float) limitTo ((double) analysisSampleCount / (double) analysisTargetSamples, 0.0, 1.0),
                                std::memory_order_relaxed);
}

void KarvoSonicAudioProcessor::analyzeAISample (float left, float right) noexcept
{
    const double x[2] = { left, right };
    double y[4][2];
    for (size_t k = 0; k < 4; ++k)
    {
        const double c = bandCoefficient[k];
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& s = bandLowpassState[k][ch];
            s = c * s + (1.0 - c) * x[ch];
            y[k][ch] = s;
        }
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double bands[5] = { y[0][ch], y[1][ch] - y[0][ch], y[2][ch] - y[1][ch], y[3][ch] - y[2][ch], x[ch] - y[3][ch] };
        for (size_t j = 0; j < 5; ++j)
            bandEnergy[j] += 0.5 * bands[j] * bands[j];
    }

    const double side = (x[0] - x[1]) * 0.5;
    const double lowSide = (y[0][0] - y[0][1]) * 0.5;
    sumLeftSquared += x[0] * x[0];
    sumRightSquared += x[1] * x[1];
    sumLeftRight += x[0] * x[1];
    sumSideSquared += side * side;
    sumLowSideSquared += lowSide * lowSide;

    const double absL = std::abs (x[0]), absR = std::abs (x[1]);
    analysisPeak = std::max (analysisPeak, std::max (absL, absR));
    if (absL >= clipLevel || absR >= clipLevel)
        ++analysisClipCount;

    if (++analysisSampleCount < analysisTargetSamples)
        return;

    finishAnalysis();
}

void KarvoSonicAudioProcessor::finishAnalysis() noexcept
{
    analysisArmed = false;

    const double n = (double) juce::jmax ((juce::int64) 1, analysisSampleCount);
    const double rms = std::sqrt ((sumLeftSquared + sumRightSquared) / (2.0 * n));
    const double total = bandEnergy[0] + bandEnergy[1] + bandEnergy[2] + bandEnergy[3] + bandEnergy[4];

    AnalysisState outcome = AnalysisState::failed;
    if (rms >= 0.002 && total >= 1.0e-10)
    {
        outcome = AnalysisState::done;

        AnalysisMeasures m;
        const double crest = analysisPeak / (rms + 1.0e-12);
        m.crestDb = crest > 0.0 ? std::max (20.0 * std::log10 (crest), -100.0) : -100.0;
        m.p0 = bandEnergy[0] / total;
        m.p2 = bandEnergy[2] / total;
        m.p3 = bandEnergy[3] / total;
        m.p4 = bandEnergy[4] / total;
        const double root = std::sqrt (sumLeftSquared * sumRightSquared);
        m.correlation = root > 1.0e-12 ? limitTo (sumLeftRight / root, -1.0, 1.0) : 0.0;
        m.sideRatio = sumSideSquared / (0.5 * (sumLeftSquared + sumRightSquared) + 1.0e-12);
        m.lowSideRatio = sumLowSideSquared / (sumSideSquared + 1.0e-12);
        m.clipRate = (double) analysisClipCount / n;

        const auto result = gentleSettingsFor (m);
        for (size_t i = 0; i < GentleSettings::fields.size(); ++i)
            gentleSettings[i].store (result.*GentleSettings::fields[i].value, std::memory_order_relaxed);
    }

    analysisProgress.store (1.0f, std::memory_order_relaxed);

    // Publish only into the request this capture belongs to, still running: a cancel or a newer request from
    // the message thread wins.
    int expected = analysisArmedWord;
    if (stateOf (expected) != AnalysisState::running
        || ! analysisState.compare_exchange_strong (expected, withState (expected, outcome), std::memory_order_release,
                                                    std::memory_order_relaxed))
        analysisProgress.store (0.0f, std::memory_order_relaxed);
}
