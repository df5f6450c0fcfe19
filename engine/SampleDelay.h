#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace vivoravi
{
/** Delays a stereo pair by a whole number of samples: each call returns the pair given that many calls
    before (silence at first). */
class PairDelay
{
public:
    /** Sets the delay and clears the line (allocates; not for the audio thread). */
    void prepare (int delaySamples)
    {
        length = delaySamples > 0 ? delaySamples : 0;
        left.assign ((size_t) length, 0.0f);
        right.assign ((size_t) length, 0.0f);
        position = 0;
    }

    void reset() noexcept
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        position = 0;
    }

    /** Replaces the pair by the delayed one and keeps the new pair for later. */
    void process (float& l, float& r) noexcept
    {
        if (length == 0)
            return;
        const float delayedLeft = left[(size_t) position];
        const float delayedRight = right[(size_t) position];
        left[(size_t) position] = l;
        right[(size_t) position] = r;
        if (++position == length)
            position = 0;
        l = delayedLeft;
        r = delayedRight;
    }

    /** process() on m pairs in place, a run of the line at a time. */
    void process (float* l, float* r, int m) noexcept
    {
        if (length == 0)
            return;
        for (int j = 0; j < m;)
        {
            const int run = std::min (m - j, length - position);
            float* lineLeft = left.data() + position;
            float* lineRight = right.data() + position;
            for (int i = 0; i < run; ++i)
            {
                std::swap (l[j + i], lineLeft[i]);
                std::swap (r[j + i], lineRight[i]);
            }
            j += run;
            position += run;
            if (position == length)
                position = 0;
        }
    }

private:
    std::vector<float> left, right;
    int length = 0, position = 0;
};

/** Fractional delay of a stereo pair by a first-order Thiran all-pass, with the arithmetic of the framework's
    juce::dsp::DelayLine<float, Thiran> when each sample is pushed and then popped: for a delay of d samples,
    i = floor(d) and f = d - i, moved to f + 1, i - 1 when f < smallestFraction and i >= 1; a = (1 - f) / (1 + f);
    y = x[n - i - 1] + a (x[n - i] - y[n - 1]), or x[n - i] when f is 0. Delays up to 14 samples. */
class ThiranPairDelay
{
public:
    /** Fractions below this make the all-pass badly behaved; the delay line then takes one sample more. */
    static constexpr float smallestFraction = 0.618f;

    void setDelay (float delaySamples) noexcept
    {
        const float delay = delaySamples < 0.0f ? 0.0f : (delaySamples > 14.0f ? 14.0f : delaySamples);
        whole = static_cast<int> (std::floor (delay));
        fraction = delay - (float) whole;
        if (fraction < smallestFraction && whole >= 1)
        {
            fraction++;
            whole--;
        }
        alpha = (1 - fraction) / (1 + fraction);
    }

    void reset() noexcept
    {
        for (auto& h : history)
            h[0] = h[1] = 0.0f;
        previous[0] = previous[1] = 0.0f;
        position = 0;
    }

    /** Delays one sample of both channels in place. */
    void processSample (float& left, float& right) noexcept
    {
        const int newest = position;
        position = (position + 1) & mask;
        left = step (newest, 0, left);
        right = step (newest, 1, right);
    }

    /** Delays m samples of both channels in place. */
    void process (float* left, float* right, int m) noexcept
    {
        // A local copy: its state cannot alias the channels, so it stays in registers through the loop.
        auto line = *this;
        for (int i = 0; i < m; ++i)
            line.processSample (left[i], right[i]);
        *this = line;
    }

private:
    static constexpr int size = 16, mask = size - 1;

    float step (int newest, int ch, float input) noexcept
    {
        history[newest][ch] = input;
        const float value1 = history[(newest - whole) & mask][ch];
        const float value2 = history[(newest - whole - 1) & mask][ch];
        const float output = fraction == 0 ? value1 : value2 + alpha * (value1 - previous[ch]);
        previous[ch] = output;
        return output;
    }

    float history[size][2] {};
    float previous[2] {};
    int position = 0;
    int whole = 0;
    float fraction = 0.0f, alpha = 1.0f;
};
} // namespace vivoravi
