/*
 * Builds sound effects from code and packs float samples as WAV data. The table pairs names with
 * small recipes that run when their `synthesize` is called: a recipe opens a Mix of fixed length,
 * adds overlapping voices, and takes the normalised buffer out with finish(), which must come last
 * because it moves the samples away. The WAV writer does not depend on the table and takes mono
 * samples from elsewhere too.
 */
#include "Sounds.h"

#include "SoundMix.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

    // Semitones above A4, as note() expects: C5 = 3 gives 440 * 2^(3/12), about 523 Hz. Adding 12
    // raises a note by an octave, so D5 + 12 is about 1175 Hz.
    constexpr int C5 = 3, D5 = 5, E5 = 7, G5 = 10, A5 = 12, C6 = 15, E6 = 19, G6 = 22, C7 = 27;

}

const std::vector<SoundSpec>& soundTable()
{
    // Built on the first call and kept for the life of the program; no audio is computed until a
    // recipe is invoked.
    static const std::vector<SoundSpec> table = {
        { "Add_Elf",
            [] {
                Mix mix(0.6);
                // Later notes enter while earlier ones still ring. Voices are cut at the end of
                // the buffer, so start plus length should fit: the last note here ends at 0.14 +
                // 0.45 = 0.59 of 0.6 seconds.
                mix.bell(note(C6), 0, 0.5, 0.5);
                mix.bell(note(E6), 0.07, 0.45, 0.5);
                mix.bell(note(G6), 0.14, 0.45, 0.55);
                return mix.finish();
            } },
        { "Add_Photo_Appear",
            [] {
                Mix mix(0.55);
                mix.noise(0, 0.4, 0.5, 0.12, 0.6);
                mix.glide(400, 900, 0, 0.35, 0.2);
                mix.bell(note(G6), 0.3, 0.25, 0.25, 10);
                return mix.finish();
            } },
        { "Add_Photo_Button",
            [] {
                Mix mix(0.14);
                // finish() scales the peak to about 0.8, so for a lone voice the amplitude hardly
                // matters; in a mix it sets the balance between voices.
                mix.glide(700, 1300, 0, 0.12, 0.6);
                return mix.finish();
            } },
        { "Back_Arrow",
            [] {
                Mix mix(0.22);
                mix.glide(900, 600, 0, 0.09, 0.5);
                mix.glide(650, 420, 0.09, 0.12, 0.5);
                return mix.finish();
            } },
        { "Cast_Success",
            [] {
                Mix mix(0.9);
                const int chord[] = { C6, E6, G6, C7 };
                for (int i = 0; i < 4; ++i)
                    mix.bell(note(chord[i]), i * 0.06, 0.7, 0.4, 4);
                mix.noise(0.02, 0.4, 0.12, 0.95, 0.1);
                return mix.finish();
            } },
        { "Dance",
            [] {
                Mix mix(0.9);
                mix.jingle(0, 6, 0.12, 0.4);
                mix.bell(note(C5), 0, 0.8, 0.3, 3);
                mix.bell(note(E5), 0, 0.8, 0.25, 3);
                mix.bell(note(G5), 0, 0.8, 0.25, 3);
                return mix.finish();
            } },
        { "Delete_X",
            [] {
                Mix mix(0.22);
                mix.glide(1400, 300, 0, 0.2, 0.5, true);
                mix.noise(0, 0.12, 0.2, 0.7, 0.1);
                return mix.finish();
            } },
        { "Elf_Add",
            [] {
                Mix mix(0.4);
                mix.glide(250, 700, 0, 0.18, 0.6);
                mix.glide(500, 1100, 0.15, 0.2, 0.4);
                return mix.finish();
            } },
        { "Elf_Rotate",
            [] {
                Mix mix(0.4);
                mix.noise(0, 0.35, 0.6, 0.2, 0.4);
                mix.glide(300, 520, 0, 0.35, 0.15);
                return mix.finish();
            } },
        { "Error",
            [] {
                Mix mix(0.45);
                mix.glide(330, 320, 0, 0.18, 0.5, true);
                // Starts 0.02 s after the first buzz ends, leaving a short silence between the
                // two.
                mix.glide(250, 240, 0.2, 0.22, 0.5, true);
                return mix.finish();
            } },
        { "Home_Screen_Appear",
            [] {
                Mix mix(1.1);
                mix.jingle(0, 4, 0.1, 0.3);
                mix.bell(note(G5), 0.1, 0.9, 0.35, 3.5);
                mix.bell(note(C6), 0.25, 0.8, 0.35, 3.5);
                mix.bell(note(E6), 0.4, 0.7, 0.4, 3.5);
                return mix.finish();
            } },
        { "Question_Mark_Button_002",
            [] {
                Mix mix(0.25);
                mix.bell(note(A5), 0, 0.12, 0.5, 14);
                mix.bell(note(D5 + 12), 0.08, 0.16, 0.5, 12);
                return mix.finish();
            } },
        { "Question_Mark_Button_Reverse",
            [] {
                Mix mix(0.25);
                mix.bell(note(D5 + 12), 0, 0.12, 0.5, 14);
                mix.bell(note(A5), 0.08, 0.16, 0.5, 12);
                return mix.finish();
            } },
        { "Trash_Can",
            [] {
                Mix mix(0.25);
                mix.glide(180, 90, 0, 0.15, 0.7);
                mix.noise(0, 0.08, 0.4, 0.3, 0.05);
                return mix.finish();
            } },
        { "Trash_Can_X",
            [] {
                Mix mix(0.3);
                mix.noise(0, 0.22, 0.5, 0.6, 0.2);
                mix.glide(1000, 500, 0.15, 0.12, 0.3);
                return mix.finish();
            } },
    };
    return table;
}

std::vector<uint8_t> wavBytes(const std::vector<float>& samples, int rate)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + samples.size() * 2);
    // Shifting writes the low byte first whatever the host's byte order, as WAV requires.
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto put16 = [&](uint16_t value) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(text[i]));
    };
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 header bytes - 8 =
    // 36.
    put32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    // Size of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(uint32_t(rate));
    put32(uint32_t(rate * 2));
    put16(2);
    put16(16);
    tag("data");
    put32(dataSize);
    for (float sample : samples) {
        // Clamping first keeps the product within 16 bits. A peak of 0.8 becomes 26214, and -1
        // becomes -32767.
        const long value = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767);
        put16(uint16_t(int16_t(value)));
    }
    return bytes;
}

}
