// kestu-movie-write: the movies of the player cases that play through the platform's media
// frameworks, and the check of the sound they make.
//   y4m <out> <width> <height> <rate> <frames> <Y,Cb,Cr>...   a YUV4MPEG2 movie: frame f is the
//                                                           flat colour of entry f modulo the count
//   wav <out> <channels> <rate> <frames>                    16-bit sound whose frame j holds
//                                                           (j + 1) / 32768 in channel 0, its
//                                                           negative in channel 1, 0 in the others
//   ramp <mix.wav> <frames>                                 finds that sound in a stereo mix of
//                                                           32-bit floats, exact but for 64-frame
//                                                           fades at its two ends and silent
//                                                           around it, and prints "ramp of <n>
//                                                           frames at mix frame <m>"; fails when
//                                                           it is missing or broken
// Exit code 0 on success, 1 on failure (the reason printed), 2 for a bad command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
const char kUsage[] =
    "y4m <out> <width> <height> <rate> <frames> <Y,Cb,Cr>...\n"
    "       kestu-movie-write wav <out> <channels> <rate> <frames>\n"
    "       kestu-movie-write ramp <mix.wav> <frames>";
const char* s_Program = "kestu-movie-write";

int WriteMovie(int argc, char** argv)
{
    long width, height, rate, frames;
    if (argc < 8)
        return ToolUsageError(s_Program, kUsage, "y4m wants an output, a size, a rate, a frame count and colours");
    if (!ParseToolWhole(argv[3], 1, 4096, width) || !ParseToolWhole(argv[4], 1, 4096, height))
        return ToolUsageError(s_Program, kUsage, "'%s x %s' is no size of 1 to 4096 pixels a side", argv[3], argv[4]);
    if (!ParseToolWhole(argv[5], 1, 120, rate) || !ParseToolWhole(argv[6], 1, 3000, frames))
        return ToolUsageError(s_Program, kUsage, "'%s' frames at '%s' a second: 1 to 3000 frames at 1 to 120", argv[6], argv[5]);
    std::vector<y4mtest::Colour> colours;
    for (int i = 7; i < argc; ++i)
    {
        int y, cb, cr;
        char tail;
        if (std::sscanf(argv[i], "%d,%d,%d%c", &y, &cb, &cr, &tail) != 3 || y < 0 || y > 255 || cb < 0 || cb > 255 || cr < 0 || cr > 255)
            return ToolUsageError(s_Program, kUsage, "'%s' is no colour Y,Cb,Cr of values 0 to 255", argv[i]);
        colours.push_back({uint8_t(y), uint8_t(cb), uint8_t(cr)});
    }
    std::vector<y4mtest::Colour> pictures;
    for (long f = 0; f < frames; ++f)
        pictures.push_back(colours[size_t(f) % colours.size()]);
    if (!y4mtest::WriteFile(argv[2], y4mtest::WriteY4M(int(width), int(height), int(rate), 1, pictures)))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

int WriteSound(int argc, char** argv)
{
    long channels, rate, frames;
    if (argc != 6)
        return ToolUsageError(s_Program, kUsage, "wav wants an output, a channel count, a rate and a frame count");
    if (!ParseToolWhole(argv[3], 1, 8, channels) || !ParseToolWhole(argv[4], 8000, 192000, rate) || !ParseToolWhole(argv[5], 1, 32767, frames))
        return ToolUsageError(s_Program, kUsage, "'%s %s %s': 1 to 8 channels at 8000 to 192000 a second, 1 to 32767 frames", argv[3], argv[4], argv[5]);
    std::vector<int16_t> samples;
    for (long j = 0; j < frames; ++j)
        for (long c = 0; c < channels; ++c)
            samples.push_back(int16_t(c == 0 ? j + 1 : c == 1 ? -(j + 1) : 0));
    if (!y4mtest::WriteFile(argv[2], y4mtest::WriteWav16(int(channels), int(rate), samples)))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

uint32_t ReadLE(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

int CheckRamp(int argc, char** argv)
{
    long frames;
    if (argc != 4 || !ParseToolWhole(argv[3], 129, 32767, frames))
        return ToolUsageError(s_Program, kUsage, "ramp wants a mix and a frame count of 129 to 32767");
    FILE* file = std::fopen(argv[2], "rb");
    if (file == nullptr)
    {
        std::printf("cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    // RIFF/WAVE: the "fmt " chunk must say 2 channels of 32-bit floats; the "data" chunk follows.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        std::printf("%s is no WAV file\n", argv[2]);
        return 1;
    }
    const float* mix = nullptr;
    size_t mixFrames = 0;
    bool stereoFloats = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = ReadLE(&bytes[at + 4], 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body)
            break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
            stereoFloats = ReadLE(&bytes[body], 2) == 3 && ReadLE(&bytes[body + 2], 2) == 2 && ReadLE(&bytes[body + 14], 2) == 32;
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            mix = reinterpret_cast<const float*>(&bytes[body]);
            mixFrames = size / 8;
        }
        at = body + size + (size & 1);
    }
    if (!stereoFloats || mix == nullptr)
    {
        std::printf("%s holds no stereo mix of 32-bit floats\n", argv[2]);
        return 1;
    }
    // The first frame past the consumer's 64-frame fade-in names where the ramp starts.
    const float step = 1.0f / 32768.0f;
    constexpr long kFade = 64;
    size_t start = mixFrames;
    for (size_t m = 0; m < mixFrames && start == mixFrames; ++m)
    {
        const float value = mix[m * 2] / step;
        if (value >= float(kFade + 1) && value == std::floor(value) && mix[m * 2 + 1] == -mix[m * 2] && m + 1 >= size_t(value))
            start = m + 1 - size_t(value);
    }
    if (start == mixFrames)
    {
        std::printf("the mix of %zu frames holds no frame of the ramp\n", mixFrames);
        return 1;
    }
    for (long j = -1; j <= frames; ++j)
    {
        const size_t m = start + size_t(j);
        const float expected = j >= 0 && j < frames ? float(j + 1) * step : 0.0f;
        const float left = m < mixFrames ? mix[m * 2] : 0.0f, right = m < mixFrames ? mix[m * 2 + 1] : 0.0f;
        // Exact between the fades; within them the same sound scaled by a gain of 0 to 1.
        const bool faded = j < kFade || j >= frames - kFade;
        const bool fits = faded ? left >= 0.0f && left <= expected && right == -left : left == expected && right == -expected;
        if (!fits)
        {
            std::printf("ramp frame %ld at mix frame %zu: (%.8f, %.8f), expected (%.8f, %.8f)\n", j, m, left, right, expected, -expected);
            return 1;
        }
    }
    std::printf("ramp of %ld frames at mix frame %zu\n", frames, start);
    return 0;
}
}

int main(int argc, char** argv)
{
    s_Program = argv[0];
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(s_Program, kUsage);
    if (argc < 2)
        return ToolUsageError(s_Program, kUsage, "the command (y4m, wav or ramp) is missing");
    if (std::strcmp(argv[1], "y4m") == 0)
        return WriteMovie(argc, argv);
    if (std::strcmp(argv[1], "wav") == 0)
        return WriteSound(argc, argv);
    if (std::strcmp(argv[1], "ramp") == 0)
        return CheckRamp(argc, argv);
    return ToolUsageError(s_Program, kUsage, "unknown command '%s'", argv[1]);
}
