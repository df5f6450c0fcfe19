// A JACK client that patches a stereo sine through another client and records what comes back, as a user's
// patch would:
//   vivoravi-jack-loop TARGET FREQ_LEFT FREQ_RIGHT LEVEL_DBFS SETTLE_SECONDS RECORD_SECONDS OUT.f32
// Connects its two outputs to TARGET:in_1 and TARGET:in_2 and TARGET:out_1 and TARGET:out_2 to its two inputs,
// plays a sine of LEVEL_DBFS peak on each channel, lets the patch settle for SETTLE_SECONDS and records the next
// RECORD_SECONDS, written raw (interleaved 32-bit float, two channels) to OUT.f32. The server is the one
// JACK_DEFAULT_SERVER names (or the default one).
// Exits with 1 and one line on stderr when the server, the target's ports or the recording fail.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

struct Loop
{
    jack_port_t* outputs[2] {};
    jack_port_t* inputs[2] {};
    double frequencies[2] {};
    double sampleRate = 0.0;
    float amplitude = 0.0f;
    long settleFrames = 0;
    long recordFrames = 0;
    long frame = 0;                     // written by the process thread only
    std::vector<float> recording;       // sized before activation, filled by the process thread
    std::atomic<bool> done { false };
};

int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (loop.outputs[ch], frames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (loop.inputs[ch], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const long n = loop.frame + (long) i;
            const double cycles = loop.frequencies[ch] * (double) n / loop.sampleRate;
            out[i] = loop.amplitude * (float) std::sin (twoPi * (cycles - std::floor (cycles)));
            const long r = n - loop.settleFrames;
            if (r >= 0 && r < loop.recordFrames)
                loop.recording[(std::size_t) (r * 2 + ch)] = in[i];
        }
    }
    loop.frame += (long) frames;
    if (loop.frame >= loop.settleFrames + loop.recordFrames)
        loop.done.store (true);
    return 0;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "vivoravi-jack-loop: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 8)
        return fail ("usage: vivoravi-jack-loop TARGET FREQ_LEFT FREQ_RIGHT LEVEL_DBFS SETTLE_SECONDS RECORD_SECONDS OUT.f32");

    const std::string target = argv[1];
    Loop loop;
    loop.frequencies[0] = std::atof (argv[2]);
    loop.frequencies[1] = std::atof (argv[3]);
    loop.amplitude = (float) std::pow (10.0, std::atof (argv[4]) / 20.0);
    const double settleSeconds = std::atof (argv[5]);
    const double recordSeconds = std::atof (argv[6]);
    const std::string outPath = argv[7];
    if (loop.frequencies[0] <= 0.0 || loop.frequencies[1] <= 0.0 || settleSeconds < 0.0 || recordSeconds <= 0.0)
        return fail ("frequencies and the recording time must be positive");

    jack_status_t status {};
    jack_client_t* client = jack_client_open ("vivoravi-jack-loop", JackNoStartServer, &status);
    if (client == nullptr)
        return fail ("cannot reach the JACK server (status 0x" + std::to_string ((unsigned) status) + ")");

    loop.sampleRate = (double) jack_get_sample_rate (client);
    loop.settleFrames = std::lround (settleSeconds * loop.sampleRate);
    loop.recordFrames = std::lround (recordSeconds * loop.sampleRate);
    loop.recording.assign ((std::size_t) loop.recordFrames * 2, 0.0f);

    const char* outNames[2] = { "out_left", "out_right" };
    const char* inNames[2] = { "in_left", "in_right" };
    for (int ch = 0; ch < 2; ++ch)
    {
        loop.outputs[ch] = jack_port_register (client, outNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.inputs[ch] = jack_port_register (client, inNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (loop.outputs[ch] == nullptr || loop.inputs[ch] == nullptr)
        {
            jack_client_close (client);
            return fail ("cannot register the client's ports");
        }
    }

    jack_set_process_callback (client, process, &loop);
    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        return fail ("cannot activate the client");
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const std::string number = std::to_string (ch + 1);
        const std::string targetIn = target + ":in_" + number;
        const std::string targetOut = target + ":out_" + number;
        if (jack_connect (client, jack_port_name (loop.outputs[ch]), targetIn.c_str()) != 0
            || jack_connect (client, targetOut.c_str(), jack_port_name (loop.inputs[ch])) != 0)
        {
            jack_client_close (client);
            return fail ("cannot connect to " + targetIn + " and " + targetOut);
        }
    }

    // The dummy driver runs in real time; allow for a slow, shared machine.
    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::duration<double> (settleSeconds + recordSeconds + 30.0);
    while (! loop.done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_deactivate (client);
    jack_client_close (client);
    if (! loop.done.load())
        return fail ("the server did not run the client's process callback for the whole recording");

    std::FILE* file = std::fopen (outPath.c_str(), "wb");
    if (file == nullptr
        || std::fwrite (loop.recording.data(), sizeof (float), loop.recording.size(), file) != loop.recording.size()
        || std::fclose (file) != 0)
        return fail ("cannot write " + outPath);

    std::printf ("recorded %ld frames at %.0f Hz into %s\n", loop.recordFrames, loop.sampleRate, outPath.c_str());
    return 0;
}
