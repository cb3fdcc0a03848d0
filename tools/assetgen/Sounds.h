#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

constexpr int SOUND_RATE = 22050;

/// One packaged sound: the name the app plays it by and the synthesiser that makes its samples
/// (mono, -1..1, at SOUND_RATE).
struct SoundSpec {
    std::string name;
    std::function<std::vector<float>()> synthesize;
};
const std::vector<SoundSpec>& soundTable();

/// A 16-bit PCM mono WAV file of the samples.
std::vector<uint8_t> wavBytes(const std::vector<float>& samples, int rate = SOUND_RATE);

}
