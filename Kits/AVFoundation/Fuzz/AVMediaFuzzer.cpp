// Arbitrary bytes as a YUV4MPEG2 movie (every accepted picture converted to BGRA) and as a WAV
// sound: each reader must answer media or a reason, never crash or read out of bounds, and what
// it accepts must lie within the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include "Kits/AVFoundation/AVMediaDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kits::avfoundation;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    Y4MMovie movie;
    std::string error;
    if (ParseY4M(bytes, movie, error))
    {
        if (movie.frameCount() == 0 || movie.width < 1 || movie.height < 1 || movie.rateNumerator < 1 || movie.rateDenominator < 1)
            abort();
        for (size_t offset : movie.pictureOffsets)
            if (offset + movie.pictureBytes > size)
                abort();
        std::vector<uint8_t> bgra(size_t(movie.width) * size_t(movie.height) * 4);
        for (size_t frame = 0; frame < movie.frameCount() && frame < 8; ++frame)
            ConvertY4MPictureToBGRA(movie, frame, bgra.data(), size_t(movie.width) * 4);
    }
    WavSound sound;
    if (ParseWav(data, size, sound, error) && (sound.channels < 1 || sound.channels > 8 || sound.samples.size() * 2 > size))
        abort();
    return 0;
}
