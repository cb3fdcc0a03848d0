#pragma once

#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

constexpr double TAU = 6.283185307179586;

// A mono buffer that voices are mixed into.
class Mix {
public:
    explicit Mix(double seconds)
        : samples(size_t(seconds * SOUND_RATE), 0.0f)
    {
    }

    /// A bell-like note: a few inharmonic partials with an exponential decay.
    void bell(double frequency, double start, double length, double amplitude, double decay = 6)
    {
        static const double partials[][2] = { { 1, 1 }, { 2.01, 0.45 }, { 3.02, 0.2 }, { 4.2, 0.1 } };
        for (const auto& partial : partials)
            voice(start, length, [&](double t) {
                return amplitude * partial[1] * std::sin(TAU * frequency * partial[0] * t)
                    * std::exp(-decay * partial[0] * t);
            });
    }

    /// A clean tone whose pitch glides from one frequency to another.
    void glide(double from, double to, double start, double length, double amplitude, bool square = false)
    {
        double phase = 0;
        voice(start, length, [&](double t) {
            const double progress = t / length;
            const double frequency = from * std::pow(to / from, progress);
            phase += TAU * frequency / SOUND_RATE;
            const double wave = square ? std::tanh(4 * std::sin(phase)) * 0.6 : std::sin(phase);
            return amplitude * wave * std::sin(M_PI * std::min(1.0, progress * 8)) * (1 - progress);
        });
    }

    /// Filtered noise swelling and fading: whooshes, rustles and shakes. `brightness` 0..1.
    void noise(double start, double length, double amplitude, double brightness, double attack = 0.3)
    {
        uint32_t state = uint32_t(start * 1e6 + length * 1e3 + 17);
        double low = 0;
        voice(start, length, [&](double t) {
            state = state * 1664525u + 1013904223u;
            const double white = double(state >> 8) / double(1u << 23) - 1;
            low += (white - low) * brightness;
            const double progress = t / length;
            const double envelope
                = progress < attack ? progress / attack : std::pow((1 - progress) / (1 - attack), 1.5);
            return amplitude * low * envelope;
        });
    }

    /// A held tone of a few harmonics with a soft attack and release: the lead and the pads.
    /// `decay` (per second) lets it fade while held, like a struck or plucked string.
    void tone(double frequency, double start, double length, double amplitude, double decay = 0.8)
    {
        static const double harmonics[][2] = { { 1, 1 }, { 2, 0.35 }, { 3, 0.18 }, { 4, 0.08 }, { 5, 0.05 } };
        const double attack = 0.012;
        const double release = std::min(0.08, length / 3);
        voice(start, length, [&](double t) {
            double wave = 0;
            for (const auto& harmonic : harmonics)
                wave += harmonic[1] * std::sin(TAU * frequency * harmonic[0] * t);
            const double in = std::min(1.0, t / attack);
            const double out = std::min(1.0, (length - t) / release);
            return amplitude * wave * in * out * std::exp(-decay * t);
        });
    }

    /// Sleigh-bell shakes: short bright noise bursts.
    void jingle(double start, int shakes, double spacing, double amplitude)
    {
        for (int i = 0; i < shakes; ++i) {
            noise(start + i * spacing, 0.09, amplitude, 0.9, 0.05);
            bell(3200 + 300 * (i % 3), start + i * spacing, 0.12, amplitude * 0.25, 30);
        }
    }

    std::vector<float> finish()
    {
        // Normalise to a comfortable peak, with a short fade at both ends against clicks.
        float peak = 0;
        for (float sample : samples)
            peak = std::max(peak, std::abs(sample));
        const float gain = peak > 0 ? 0.8f / peak : 0;
        const size_t fade = SOUND_RATE / 200;
        for (size_t i = 0; i < samples.size(); ++i) {
            float edge = 1;
            if (i < fade) edge = float(i) / fade;
            if (samples.size() - i < fade) edge = float(samples.size() - i) / fade;
            samples[i] *= gain * edge;
        }
        return std::move(samples);
    }

private:
    template <typename Wave> void voice(double start, double length, Wave wave)
    {
        const size_t first = size_t(start * SOUND_RATE);
        const size_t count = size_t(length * SOUND_RATE);
        for (size_t i = 0; i < count && first + i < samples.size(); ++i)
            samples[first + i] += float(wave(double(i) / SOUND_RATE));
    }

    std::vector<float> samples;
};

// Note frequencies (equal temperament, A4 = 440).
inline double note(int semitonesFromA4) { return 440 * std::pow(2.0, semitonesFromA4 / 12.0); }

}
