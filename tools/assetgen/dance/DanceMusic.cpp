/*
 * Builds the whole dance score in code and returns it as 16-bit samples. Tables of melody notes
 * and half-bar chords are turned into start times in seconds, and small helpers lay bass, chord
 * stabs and bells for one bar at a time into a shared Mix. After one bar of introduction the
 * sixteen-bar tune runs twice, then a closing chord sounds. All times are fixed by BAR and do not
 * stretch with the requested length: the closing chord starts at 1.8 * 33 = 59.4 s.
 */
#include "DanceMusic.h"

#include "SoundMix.h"

#include <algorithm>
#include <cmath>

namespace assetgen::dance {

namespace {

    // Semitones from A4.
    constexpr int B3 = -10, C4 = -9, D4 = -7, E4 = -5, F4 = -4, Fs4 = -3, G4 = -2, A4 = 0, B4 = 2, C5 = 3;
    constexpr int C3 = -21, D3 = -19, F3 = -16, G3 = -14;

    // A pitch counts semitones from A4, and a length of 1 is a quarter of a bar, 0.45 s.
    struct Note {
        int pitch;
        double beats;
    };

    // The tune in C major, four bars a line: A, A, B, C.
    const std::vector<Note>& melody()
    {
        static const std::vector<Note> lineA = { { G4, 1.5 }, { F4, 0.5 }, { E4, 1 }, { D4, 1 }, { C4, 1 },
            { D4, 1 }, { E4, 1 }, { C4, 1 }, { D4, 0.5 }, { E4, 0.5 }, { F4, 0.5 }, { D4, 0.5 }, { E4, 1.5 },
            { D4, 0.5 }, { C4, 1 }, { B3, 1 }, { C4, 2 } };
        static const std::vector<Note> lineB = { { D4, 1.5 }, { E4, 0.5 }, { F4, 1 }, { D4, 1 }, { E4, 1.5 },
            { F4, 0.5 }, { G4, 1 }, { D4, 1 }, { E4, 0.5 }, { Fs4, 0.5 }, { G4, 1 }, { A4, 0.5 }, { B4, 0.5 },
            { C5, 1 }, { B4, 1 }, { A4, 1 }, { G4, 2 } };
        static const std::vector<Note> lineC = { { G4, 1.5 }, { F4, 0.5 }, { E4, 1 }, { D4, 1 }, { C4, 1 },
            { D4, 1 }, { E4, 1 }, { C4, 1 }, { A4, 0.5 }, { A4, 0.5 }, { A4, 0.5 }, { A4, 0.5 }, { G4, 1.5 },
            { F4, 0.5 }, { E4, 1 }, { D4, 1 }, { C4, 2 } };
        // Each line adds up to 16 beats, so the four make 64 beats, the same sixteen bars that
        // harmony() covers. A changed note length must be made up within its line, or the tune
        // slides against the chords.
        static const std::vector<Note> tune = [] {
            std::vector<Note> all;
            for (const auto* line : { &lineA, &lineA, &lineB, &lineC })
                all.insert(all.end(), line->begin(), line->end());
            return all;
        }();
        return tune;
    }

    // Only the third and the seventh vary; the fifth is taken as 7 semitones above the root
    // wherever a chord is played.
    struct Chord {
        int root; // bass pitch
        int third; // semitones above the root
        bool seventh;
    };
    constexpr Chord C_CHORD { C3, 4, false }, F_CHORD { F3, 4, false }, G_CHORD { G3, 4, true },
        D_CHORD { D3, 4, false };

    // One chord per half bar, sixteen bars.
    const std::vector<Chord>& harmony()
    {
        // Needs two entries for each of the LINE_BARS bars, 32 in all, because danceMusic indexes
        // it by bar without a check: bar 15 reads entries 30 and 31.
        static const std::vector<Chord> chords = { C_CHORD, C_CHORD, C_CHORD, C_CHORD, G_CHORD, G_CHORD,
            G_CHORD, C_CHORD, C_CHORD, C_CHORD, C_CHORD, C_CHORD, G_CHORD, G_CHORD, G_CHORD, C_CHORD, G_CHORD,
            G_CHORD, C_CHORD, G_CHORD, C_CHORD, D_CHORD, G_CHORD, G_CHORD, C_CHORD, C_CHORD, C_CHORD, C_CHORD,
            F_CHORD, C_CHORD, G_CHORD, C_CHORD };
        return chords;
    }

    constexpr double BAR = 1.8; // seconds: 133 beats a minute
    constexpr double BEAT = BAR / 4;
    constexpr int LINE_BARS = 16;

    // Plays root, third and fifth an octave above the bass. The seventh is 10 semitones plus that
    // octave, hence 22, and is quieter: G_CHORD gives G4, B4, D5 and a softer F5.
    void chordStab(Mix& mix, const Chord& chord, double start, double amplitude)
    {
        for (int interval : { 12, 12 + chord.third, 19 })
            mix.bell(note(chord.root + interval), start, 0.35, amplitude, 9);
        if (chord.seventh) mix.bell(note(chord.root + 22), start, 0.35, amplitude * 0.7, 9);
    }

    void bassBar(Mix& mix, const Chord& first, const Chord& second, double start)
    {
        // Oom-pah: the root on the strong beats, the fifth between them.
        for (int beat = 0; beat < 4; ++beat) {
            const Chord& chord = beat < 2 ? first : second;
            // The fifth is dropped an octave so that it lies below the root: C3 at -21 alternates
            // with -26.
            const int pitch = beat % 2 == 0 ? chord.root : chord.root + 7 - 12;
            mix.tone(note(pitch), start + beat * BEAT, BEAT * 0.9, beat % 2 == 0 ? 0.5 : 0.38, 3.5);
        }
    }

    void sleighBells(Mix& mix, double start, double amplitude)
    {
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double accent = eighth % 2 == 0 ? 1 : 0.55;
            mix.noise(start + eighth * BEAT / 2, 0.07, amplitude * accent, 0.85, 0.04);
        }
    }

}

std::vector<int16_t> danceMusic(double seconds)
{
    Mix mix(seconds);
    // A bar of bells and bass to start on.
    sleighBells(mix, 0, 0.22);
    bassBar(mix, C_CHORD, C_CHORD, 0);

    for (int pass = 0; pass < 2; ++pass) {
        // Skips the introductory bar: the passes start at 1.8 s and 30.6 s.
        const double lineStart = BAR * (1 + pass * LINE_BARS);
        double at = lineStart;
        for (const Note& tuneNote : melody()) {
            const double length = tuneNote.beats * BEAT;
            // Sounds an octave above the written pitch. The last twentieth of each note is left
            // free, which keeps repeated notes apart.
            mix.tone(note(tuneNote.pitch + 12), at, length * 0.95, 0.55, 1.2);
            // The second time through a glockenspiel doubles the tune an octave up.
            if (pass == 1) mix.bell(note(tuneNote.pitch + 24), at, std::min(0.6, length), 0.22, 5);
            at += length;
        }
        const auto& chords = harmony();
        for (int bar = 0; bar < LINE_BARS; ++bar) {
            const double barStart = lineStart + bar * BAR;
            const Chord& first = chords[size_t(bar) * 2];
            const Chord& second = chords[size_t(bar) * 2 + 1];
            bassBar(mix, first, second, barStart);
            // Chords on the off-beats of beats two and four.
            chordStab(mix, first, barStart + 1.5 * BEAT, 0.1);
            chordStab(mix, second, barStart + 3.5 * BEAT, 0.1);
            sleighBells(mix, barStart, 0.16);
        }
    }

    // The last chord rings on after the tune.
    const double end = BAR * (1 + 2 * LINE_BARS);
    for (int pitch : { C4, E4, G4, C5 })
        mix.bell(note(pitch + 12), end, 3, 0.35, 1.5);
    mix.tone(note(C3), end, 2.5, 0.5, 1.2);
    mix.jingle(end, 4, 0.06, 0.25);

    const std::vector<float> samples = mix.finish();
    std::vector<int16_t> pcm(samples.size());
    // Clamping first keeps loud peaks from overflowing 16 bits; full scale maps to -32767 and
    // 32767.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

}
