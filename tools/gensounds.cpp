// Synthesises the game's short effect sounds into <folder> (default game/audio) as mono 22050 Hz
// 16-bit WAV files. Deterministic: the same build writes the same bytes, so the committed files
// can be regenerated and compared. Usage: gensounds [folder]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace {

// Describes each effect as a function from time in seconds to a sample value, then has main turn
// these into clips at this rate and save them as WAV files. Envelope shapes the loudness, while
// Osc, Noise, Bell and Notes supply the raw material that Sounds combines. Some of the functions
// carry state from one sample to the next, so they must be called once per sample, in order from
// time 0, and a fresh list is needed to start over.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Attack/decay shape that starts and ends at zero, so no clip clicks.
double Envelope(double t, double length, double attack, double decayRate) {
    if (t < 0 || t >= length) return 0;
    // With an attack of 0 the sound starts at full level; a positive attack is what makes it start
    // at zero.
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    // The exponential alone does not reach zero, so the last 10 ms fade out linearly: 5 ms before
    // the end the factor is 0.5.
    double tail = std::min(1.0, (length - t) / 0.01);
    return a * std::exp(-decayRate * t) * tail;
}

// A phase accumulator for tones whose frequency changes over time.
struct Osc {
    double phase = 0;
    // Returns the current value before advancing, so the first sample is 0. Adding up small steps
    // keeps the wave continuous while hz changes; computing sin(2 * kPi * hz * t) with a moving hz
    // would shift the phase of the time already played.
    double Step(double hz) {
        double v = std::sin(phase);
        phase += 2 * kPi * hz / kRate;
        return v;
    }
};

struct Noise {
    // The fixed start value is what makes the noise, and so the files, repeatable.
    uint32_t state = 0x12345678u;
    double Next() {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, since the low bits of such a generator repeat quickly. They run
        // from 0 to 16777215, so the result lies from -1 up to just below 1.
        return (static_cast<double>(state >> 8) / 8388608.0) - 1.0;
    }
};

double Bell(double t, double hz) {
    // The overtone is not a whole multiple of the base pitch, which gives the metallic sound, and
    // it fades faster: after 0.1 s it is down to about 45 percent.
    return std::sin(2 * kPi * hz * t) + 0.3 * std::sin(2 * kPi * hz * 2.76 * t) * std::exp(-8 * t);
}

// Notes one after another, each a decaying bell of `step` seconds (the last rings `last`).
std::function<float(double)> Notes(std::vector<double> hz, double step, double last, double decay, bool soft) {
    // Captured by value, because the returned function outlives the parameters.
    return [=](double t) {
        double v = 0;
        for (size_t i = 0; i < hz.size(); ++i) {
            // Notes before the last ring for 1.6 steps and so overlap the next one. Callers choose
            // `last` so that the final note ends with the clip: for "win", 3 * 0.11 + 0.47 is 0.8.
            double t0 = step * static_cast<double>(i), len = i + 1 == hz.size() ? last : step * 1.6;
            double lt = t - t0;
            if (lt < 0 || lt >= len) continue;
            double tone =
                soft ? std::sin(2 * kPi * hz[i] * lt) + 0.25 * std::sin(2 * kPi * hz[i] * 3 * lt) : Bell(lt, hz[i]);
            v += 0.45 * tone * Envelope(lt, len, 0.006, decay);
        }
        return static_cast<float>(v);
    };
}

struct Sound {
    const char* name;
    // The waves repeat this length as a number in their own envelopes, so a change here has to be
    // made there too; otherwise the clip is cut off or ends in silence.
    double seconds;
    std::function<float(double)> wave;
};

std::vector<Sound> Sounds() {
    std::vector<Sound> s;
    {  // a soft gulp: a falling sine pop with a little breath at the start
        // std::function may copy the lambda, and the shared pointer lets the copies advance one
        // common phase.
        auto osc = std::make_shared<Osc>();
        auto noise = std::make_shared<Noise>();
        s.push_back({"swallow", 0.15, [osc, noise](double t) {
                         // Falls from 520 Hz towards 140 Hz and is at about 144 Hz by the end.
                         double hz = 140 + 380 * std::exp(-t * 30);
                         double v = 0.8 * osc->Step(hz) + 0.08 * noise->Next() * std::exp(-t * 80);
                         return static_cast<float>(v * Envelope(t, 0.15, 0.004, 14));
                     }});
    }
    {  // rising chime
        auto osc = std::make_shared<Osc>();
        auto osc2 = std::make_shared<Osc>();
        s.push_back({"grow", 0.5, [osc, osc2](double t) {
                         // Rises by exactly one octave, from 523.25 to 1046.5 Hz. The second
                         // oscillator needs its own phase because it advances twice as fast.
                         double hz = 523.25 * std::pow(2.0, t / 0.5);
                         double v = 0.55 * osc->Step(hz) + 0.2 * osc2->Step(hz * 2.0);
                         return static_cast<float>(v * Envelope(t, 0.5, 0.02, 3.5));
                     }});
    }
    s.push_back({"tick", 0.03, [](double t) {
                     return static_cast<float>(0.6 * std::sin(2 * kPi * 2200 * t) * Envelope(t, 0.03, 0.001, 160));
                 }});
    s.push_back({"win", 0.8, Notes({523.25, 659.25, 783.99, 1046.5}, 0.11, 0.47, 4.5, false)});
    s.push_back({"fail", 0.7, Notes({392.0, 329.63, 261.63}, 0.18, 0.34, 5.0, true)});
    s.push_back({"magnet", 0.6, [](double t) {
                     double trem = 0.75 + 0.25 * std::sin(2 * kPi * 7 * t);
                     double v = std::sin(2 * kPi * 110 * t) + 0.5 * std::sin(2 * kPi * 220 * t) +
                                0.2 * std::sin(2 * kPi * 330 * t);
                     // The smallest of three ramps wins: 60 ms in, full level, 120 ms out. The
                     // later max keeps a time past the end from giving a negative gain.
                     double fade = std::min({1.0, t / 0.06, (0.6 - t) / 0.12});
                     return static_cast<float>(0.35 * v * trem * std::max(0.0, fade));
                 }});
    {  // icy shimmer: high partials that twinkle in and out
        std::vector<double> hz = {2093, 2637, 3136, 3520, 4186, 4699};
        s.push_back({"freeze", 0.7, [hz](double t) {
                         double v = 0;
                         for (size_t i = 0; i < hz.size(); ++i) {
                             // Each partial pulses at its own rate, from 5 to 13.5 Hz, and from
                             // its own starting phase, so they do not swell together.
                             double twinkle = 0.5 + 0.5 * std::sin(2 * kPi * (5 + 1.7 * i) * t + i);
                             v += std::sin(2 * kPi * hz[i] * t + i * 0.7) * twinkle;
                         }
                         return static_cast<float>(0.16 * v * Envelope(t, 0.7, 0.03, 3.0));
                     }});
    }
    s.push_back({"compass", 0.4, [](double t) {
                     double vib = 1 + 0.004 * std::sin(2 * kPi * 9 * t);
                     return static_cast<float>(0.55 * Bell(t, 1568 * vib) * Envelope(t, 0.4, 0.002, 9));
                 }});
    s.push_back({"countdown", 0.12, [](double t) {
                     double v = std::sin(2 * kPi * 880 * t) + 0.15 * std::sin(2 * kPi * 1760 * t);
                     double gate = std::min({1.0, t / 0.005, (0.12 - t) / 0.02});
                     return static_cast<float>(0.45 * v * std::max(0.0, gate));
                 }});
    {  // slime: noise through a resonant band-pass whose centre wobbles
        auto noise = std::make_shared<Noise>();
        auto st = std::make_shared<std::array<double, 2>>(std::array<double, 2>{0, 0});
        s.push_back({"squish", 0.35, [noise, st](double t) {
                         double centre = 450 + 300 * std::sin(2 * kPi * 9 * t);
                         // r sets how sharply the filter rings and must stay below 1, or the
                         // feedback would not die away. The centre moves between 150 and 750 Hz.
                         double r = 0.985, w = 2 * kPi * centre / kRate;
                         double x = noise->Next();
                         // st holds the last two outputs, newest first. The older slot is
                         // overwritten before the newer one, or both would end up with the same
                         // value.
                         double y = x * (1 - r) + 2 * r * std::cos(w) * (*st)[0] - r * r * (*st)[1];
                         (*st)[1] = (*st)[0];
                         (*st)[0] = y;
                         return static_cast<float>(0.8 * y * Envelope(t, 0.35, 0.02, 5));
                     }});
    }
    {  // release: a quick upward bloop
        auto osc = std::make_shared<Osc>();
        s.push_back({"release", 0.2, [osc](double t) {
                         double hz = 300 + 420 * (t / 0.2);
                         return static_cast<float>(0.7 * osc->Step(hz) * Envelope(t, 0.2, 0.005, 12));
                     }});
    }
    {  // press: a short low plop
        auto osc = std::make_shared<Osc>();
        s.push_back({"press", 0.15, [osc](double t) {
                         double hz = 260 - 120 * (t / 0.15);
                         return static_cast<float>(0.7 * osc->Step(hz) * Envelope(t, 0.15, 0.004, 18));
                     }});
    }
    {  // cat: a vowel-like tone gliding up then down, with a little vibrato
        auto osc = std::make_shared<Osc>();
        s.push_back({"hayvan_kedi", 0.7, [osc](double t) {
                         // Climbs from 0 to 1 in the first 0.25 s and is back at 0 at 0.7 s, so
                         // the pitch goes from 520 up to 900 Hz and down again, apart from the
                         // vibrato.
                         double glide = t < 0.25 ? t / 0.25 : std::max(0.0, 1 - (t - 0.25) / 0.45);
                         double hz = 520 + 380 * glide + 12 * std::sin(2 * kPi * 6 * t);
                         double v = osc->Step(hz);
                         v = 0.6 * v + 0.3 * v * v * v;  // a reedier timbre
                         return static_cast<float>(0.6 * v * Envelope(t, 0.7, 0.05, 1.5));
                     }});
    }
    {  // dog: two short noisy barks
        auto noise = std::make_shared<Noise>();
        auto osc = std::make_shared<Osc>();
        s.push_back({"hayvan_kopek", 0.55, [noise, osc](double t) {
                         // Time restarts at 0.3 s for the second bark. The first lasts 0.18 s, and
                         // the envelope returns 0 from there until 0.3 s, which makes the gap.
                         double local = t < 0.3 ? t : t - 0.3;
                         double len = t < 0.3 ? 0.18 : 0.22;
                         double hz = 220 - 90 * (local / len);
                         double v = 0.6 * osc->Step(hz) + 0.35 * noise->Next();
                         return static_cast<float>(0.7 * v * Envelope(local, len, 0.01, 9));
                     }});
    }
    {  // plasma: a buzzing hum for the plasma sphere region (loops cleanly at 0.5 s)
        s.push_back({"plazma", 0.5, [](double t) {
                         // No envelope is used, as fading the ends would be heard at each repeat.
                         // In 0.5 s the three tones complete 60, 120 and 180 whole cycles, so the
                         // end meets the start.
                         double v = std::sin(2 * kPi * 120 * t) + 0.5 * std::sin(2 * kPi * 240 * t) +
                                    0.25 * std::sin(2 * kPi * 360 * t);
                         return static_cast<float>(0.25 * v);
                     }});
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir = argc > 1 ? argv[1] : "game/audio";
    std::error_code ec;
    // The error code is not checked here: if the folder cannot be made, saving fails below and is
    // counted.
    std::filesystem::create_directories(dir, ec);
    int failures = 0;
    for (const Sound& s : Sounds()) {
        auto clip = engine::AudioClip::Generate(s.name, s.seconds, kRate, s.wave);
        std::string error, path = (dir / (std::string(s.name) + ".wav")).string();
        if (!clip->SaveWav(path, &error)) {
            std::fprintf(stderr, "gensounds: %s\n", error.c_str());
            ++failures;
            // Goes on with the other sounds; one failure is enough for exit code 1.
            continue;
        }
        std::printf("%s  %.2f s  %zu bytes\n", path.c_str(), clip->length(), clip->EncodeWav().size());
    }
    return failures ? 1 : 0;
}
