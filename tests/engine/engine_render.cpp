// vivoravi-engine-render: runs the signal engine (without the plug-in frame) over a fixed multi-setting test
// signal and writes the raw float output of every case, or compares two such output folders sample by sample.
// With --portable the engine runs its portable vector code whatever the CPU has, with --avx2 its AVX2 code where
// the CPU has it (even if it has wider).
// Built natively with the plug-in and cross-built for ARM64 (tests/engine/CMakeLists.txt), it shows that both
// architectures compute the same samples. It uses no framework: the oversampler's filters come from
// oversampler_design.h, which a unit test keeps equal to the plug-in's own design.

#include "BlockSettings.h"
#include "Engine.h"
#include "ParameterTable.h"
#include "oversampler_design.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int length = 3 * 48000;

struct Case
{
    const char* name;
    int channels;
    int blockSize;
    std::initializer_list<std::pair<vivoravi::params::Index, float>> values;
};

using P = vivoravi::params::Index;

// Everything switched on, odd and even harmonics, a short odd block and mono, each with the oversampler off and on.
const Case cases[] = {
    { "default", 2, 512, {} },
    { "default-hq", 2, 512, { { P::oversample, 1 } } },
    { "everything", 2, 512, { { P::input, 3 }, { P::drive, 60 }, { P::bassAmount, 50 }, { P::bassComp, 60 },
                              { P::clarityFreq, 0.25f }, { P::clarity, 80 }, { P::midFocus, 70 }, { P::airFreq, 12000 },
                              { P::air, 80 }, { P::harmonicsMode, 1 }, { P::harmonicsAmount, 70 }, { P::width, 90 },
                              { P::monoBass, 150 }, { P::monoBassOn, 1 }, { P::output, -3 }, { P::mix, 80 },
                              { P::outputDrive, 70 }, { P::ceiling, -3 } } },
    { "everything-hq", 2, 512, { { P::input, 3 }, { P::drive, 60 }, { P::bassAmount, 50 }, { P::bassComp, 60 },
                                 { P::clarityFreq, 0.25f }, { P::clarity, 80 }, { P::midFocus, 70 }, { P::airFreq, 12000 },
                                 { P::air, 80 }, { P::harmonicsMode, 1 }, { P::harmonicsAmount, 70 }, { P::width, 90 },
                                 { P::monoBass, 150 }, { P::monoBassOn, 1 }, { P::output, -3 }, { P::mix, 80 },
                                 { P::outputDrive, 70 }, { P::ceiling, -3 }, { P::oversample, 1 } } },
    { "odd-full", 2, 300, { { P::input, -2 }, { P::drive, 100 }, { P::bassAmount, -70 }, { P::bassComp, 100 },
                            { P::clarityFreq, 0.75f }, { P::clarity, 100 }, { P::midFocus, 100 }, { P::airFreq, 3000 },
                            { P::air, 100 }, { P::harmonicsAmount, 100 }, { P::width, 100 }, { P::monoBass, 60 },
                            { P::monoBassOn, 1 }, { P::output, 6 }, { P::outputDrive, 100 }, { P::ceiling, -6 } } },
    { "odd-full-hq-solo", 2, 300, { { P::input, -2 }, { P::drive, 100 }, { P::bassAmount, -70 }, { P::bassComp, 100 },
                                    { P::clarityFreq, 0.75f }, { P::clarity, 100 }, { P::midFocus, 100 }, { P::airFreq, 3000 },
                                    { P::air, 100 }, { P::harmonicsAmount, 100 }, { P::width, 100 }, { P::monoBass, 60 },
                                    { P::monoBassOn, 1 }, { P::monoBassSolo, 1 }, { P::output, 6 }, { P::outputDrive, 100 },
                                    { P::ceiling, -6 }, { P::oversample, 1 } } },
    { "mono-everything-hq", 1, 512, { { P::drive, 40 }, { P::bassComp, 80 }, { P::midFocus, 50 }, { P::air, 60 },
                                      { P::harmonicsMode, 1 }, { P::harmonicsAmount, 50 }, { P::outputDrive, 50 },
                                      { P::oversample, 1 } } },
    { "bypass-hq", 2, 512, { { P::bypass, 1 }, { P::oversample, 1 } } },
};

/** Tones, a sweep and noise at about -6 dBFS with louder passages, different in the two channels. */
std::vector<float> testSignal (int channel)
{
    std::vector<float> x ((size_t) length);
    std::uint32_t noise = 12345u + (std::uint32_t) channel * 7919u;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = ((double) (noise >> 8) / 8388608.0) - 1.0;
        const double sweep = std::sin (2.0 * pi * (200.0 + 3000.0 * t) * t * (channel == 0 ? 1.0 : 1.3));
        const double swell = 0.5 + 0.5 * std::sin (2.0 * pi * 0.7 * t);
        const double v = 0.3 * std::sin (2.0 * pi * (channel == 0 ? 80.0 : 95.0) * t) + 0.15 * sweep + 0.1 * white;
        x[(size_t) i] = (float) (v * (0.4 + 1.2 * swell));
    }
    return x;
}

bool render (const std::string& folder, vivoravi::VectorCode code)
{
    for (const auto& c : cases)
    {
        auto values = vivoravi::params::defaultValues();
        for (const auto& [index, value] : c.values)
            values[(size_t) index] = value;
        const auto settings = vivoravi::makeBlockSettings (values);

        vivoravi::Engine engine (vivoravi::driver::oversamplerDesign(), code);
        engine.prepare (sampleRate, c.blockSize);

        std::vector<std::vector<float>> channels;
        for (int ch = 0; ch < c.channels; ++ch)
            channels.push_back (testSignal (ch));

        // Each block goes through a buffer of its own, as a host hands the plug-in its blocks.
        std::vector<std::vector<float>> block ((size_t) c.channels, std::vector<float> ((size_t) c.blockSize));
        float* blockChannels[2] = { block[0].data(), block.back().data() };
        for (int pos = 0; pos < length; pos += c.blockSize)
        {
            const int n = std::min (c.blockSize, length - pos);
            for (int ch = 0; ch < c.channels; ++ch)
                std::memcpy (blockChannels[ch], channels[(size_t) ch].data() + pos, (size_t) n * sizeof (float));
            engine.process (blockChannels, n, c.channels, settings);
            for (int ch = 0; ch < c.channels; ++ch)
                std::memcpy (channels[(size_t) ch].data() + pos, blockChannels[ch], (size_t) n * sizeof (float));
        }

        std::ofstream file (folder + "/" + c.name + ".f32", std::ios::binary);
        for (const auto& ch : channels)
            file.write (reinterpret_cast<const char*> (ch.data()), (std::streamsize) (ch.size() * sizeof (float)));
        if (! file)
        {
            std::fprintf (stderr, "vivoravi-engine-render: error: cannot write %s/%s.f32\n", folder.c_str(), c.name);
            return false;
        }
    }
    return true;
}

bool readFloats (const std::string& path, std::vector<float>& out)
{
    std::ifstream file (path, std::ios::binary | std::ios::ate);
    if (! file)
        return false;
    const auto size = (size_t) file.tellg();
    out.resize (size / sizeof (float));
    file.seekg (0);
    return (bool) file.read (reinterpret_cast<char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
}

/** Every case must match to the bit. */
bool compare (const std::string& a, const std::string& b)
{
    bool allSame = true;
    for (const auto& c : cases)
    {
        std::vector<float> x, y;
        if (! readFloats (a + "/" + c.name + ".f32", x) || ! readFloats (b + "/" + c.name + ".f32", y))
        {
            std::printf ("%-20s missing output\n", c.name);
            allSame = false;
            continue;
        }
        if (x.size() != y.size() || x.size() != (size_t) c.channels * (size_t) length)
        {
            std::printf ("%-20s wrong length (%zu and %zu samples)\n", c.name, x.size(), y.size());
            allSame = false;
            continue;
        }
        size_t differing = 0;
        double largest = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::memcmp (&x[i], &y[i], sizeof (float)) != 0)
            {
                ++differing;
                largest = std::max (largest, std::abs ((double) x[i] - (double) y[i]));
            }
        }
        if (differing == 0)
            std::printf ("%-20s %zu samples, bit-identical\n", c.name, x.size());
        else
            std::printf ("%-20s %zu of %zu samples differ, largest difference %.3g\n", c.name, differing, x.size(), largest);
        allSame = allSame && differing == 0;
    }
    return allSame;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "render" && argc == 3)
        return render (argv[2], vivoravi::VectorCode::chosen) ? 0 : 1;
    if (mode == "render" && argc == 4 && std::string (argv[3]) == "--portable")
        return render (argv[2], vivoravi::VectorCode::baseline) ? 0 : 1;
    if (mode == "render" && argc == 4 && std::string (argv[3]) == "--avx2")
        return render (argv[2], vivoravi::VectorCode::avx2) ? 0 : 1;
    if (mode == "compare" && argc == 4)
        return compare (argv[2], argv[3]) ? 0 : 1;
    std::fprintf (stderr, "usage: vivoravi-engine-render render FOLDER [--portable|--avx2]\n"
                          "       vivoravi-engine-render compare FOLDER_A FOLDER_B\n");
    return 2;
}
