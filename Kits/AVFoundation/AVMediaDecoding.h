// What this AVFoundation decodes, judged by the bytes and never by a file's extension:
// YUV4MPEG2 movies of 4:2:0 pictures, and WAV sound (16-bit integer or 32-bit float samples).
// Every size and count is checked against the bytes there; anything else is refused with a
// reason.
//
// Pictures become BGRA with the BT.601 video-range matrix (Kr 0.299, Kb 0.114; Y 16..235, Cb and
// Cr 16..240 around 128), each chroma sample shared by the 2 x 2 pixels it covers, every channel
// rounded to the nearest value and clamped to 0..255, alpha 255:
//   R = 255/219 (Y - 16) + 255/112 (1 - Kr) (Cr - 128)
//   G = 255/219 (Y - 16) - 255/112 (1 - Kb) Kb / Kg (Cb - 128) - 255/112 (1 - Kr) Kr / Kg (Cr - 128)
//   B = 255/219 (Y - 16) + 255/112 (1 - Kb) (Cb - 128)        with Kg = 1 - Kr - Kb.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kits::avfoundation
{
// Bigger media are refused before anything is read.
constexpr uint64_t kMaxMediaBytes = 256ull << 20;

struct Y4MMovie
{
    int32_t width = 0;
    int32_t height = 0;
    // Frames per second as a fraction.
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    // Bytes of one picture: the Y plane, then Cb and Cr of ceil(w/2) x ceil(h/2) each.
    size_t pictureBytes = 0;
    // Where each complete picture starts in bytes.
    std::vector<size_t> pictureOffsets;
    std::shared_ptr<const std::vector<uint8_t>> bytes;

    size_t frameCount() const { return pictureOffsets.size(); }
};

// The stream starts with "YUV4MPEG2 ".
bool IsY4M(const uint8_t* bytes, size_t size);
// A header with W, H and F (other tags are read and ignored), chroma 420jpeg, 420paldv, 420mpeg2
// or 420 (the default), and at least one complete picture; a truncated last picture is dropped.
bool ParseY4M(std::shared_ptr<const std::vector<uint8_t>> bytes, Y4MMovie& movie, std::string& error);
// Picture `frame` as BGRA rows from the top, bytesPerRow apart.
void ConvertY4MPictureToBGRA(const Y4MMovie& movie, size_t frame, uint8_t* bgra, size_t bytesPerRow);

struct WavSound
{
    int32_t channels = 0;
    int32_t sampleRate = 0;
    // Interleaved, frames x channels.
    std::vector<float> samples;

    size_t frameCount() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// RIFF/WAVE with a "fmt " chunk of PCM 16-bit or IEEE float 32-bit, 1 to 8 channels at 1000 to
// 192000 Hz, and a "data" chunk (cut to the whole frames present when the file is shorter).
bool ParseWav(const uint8_t* bytes, size_t size, WavSound& sound, std::string& error);
}
