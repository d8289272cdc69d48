// kestu-play-video: turns a play-through's capture folder ("frame-NNNNNN.png", one a presented
// frame at the screen's refresh rate, as --kits-capture writes them) and the run's mix (the audio
// kit's WAV) into a WebM movie, VP8 video and Vorbis sound, and a contact sheet: a thumbnail every
// half second, labelled with its time.
#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <png.h>
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Tools/Common/ToolUsage.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
const char kUsage[] = "<capture folder> --out <movie.webm> [--wav <mix.wav>] [--sheet <sheet.png>] [--rate <frames a second>] [--every <n>]";
const char kDetails[] =
    "The folder's frames (\"frame-NNNNNN.png\", frame N presented at N / rate seconds; rate 60 by default) become\n"
    "the movie's pictures, every nth of them (2 by default: 30 frames a second), and the mix its Vorbis sound,\n"
    "placed on the run's clock by the WAV's first DSP clock. The sheet shows a frame every half second at a\n"
    "third of its size (a half or the whole on a small screen, where its time would be wider), in rows of\n"
    "eight, each with its time in seconds under it.\n"
    "Exit status: 0 when the movie (and the sheet) were written, 1 when an input could not be read or an output\n"
    "written, 2 for a wrong command line";

struct Image
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows from the top
};

bool ReadPNG(const std::string& path, Image& image)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        return false;
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 8192 || png.height > 8192)
    {
        png_image_free(&png);
        return false;
    }
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    image.width = png.width;
    image.height = png.height;
    return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

bool WritePNG(const std::string& path, const Image& image)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// The captures in presentation order, by the number in their names.
std::vector<std::pair<long, std::string>> Frames(const std::string& folder)
{
    std::vector<std::pair<long, std::string>> frames;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return frames;
    while (dirent* entry = readdir(dir))
    {
        long number = 0;
        char tail[8] = {};
        if (std::sscanf(entry->d_name, "frame-%ld.%7s", &number, tail) == 2 && std::strcmp(tail, "png") == 0 && number > 0)
            frames.emplace_back(number, folder + "/" + entry->d_name);
    }
    closedir(dir);
    std::sort(frames.begin(), frames.end());
    return frames;
}

// BT.601 limited range, as VP8 players take it; chroma from the mean of each 2 x 2 block.
void ToI420(const Image& image, int width, int height, uint8_t* const planes[3], const int strides[3])
{
    auto at = [&](int x, int y) { return &image.rgba[(size_t(std::min(y, int(image.height) - 1)) * image.width + size_t(std::min(x, int(image.width) - 1))) * 4]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = at(x, y);
            planes[0][y * strides[0] + x] = uint8_t(std::lround(16.0 + 0.257 * p[0] + 0.504 * p[1] + 0.098 * p[2]));
        }
    for (int y = 0; y < (height + 1) / 2; ++y)
        for (int x = 0; x < (width + 1) / 2; ++x)
        {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const uint8_t* p = at(2 * x + dx, 2 * y + dy);
                    r += p[0] / 4.0, g += p[1] / 4.0, b += p[2] / 4.0;
                }
            planes[1][y * strides[1] + x] = uint8_t(std::lround(128.0 - 0.148 * r - 0.291 * g + 0.439 * b));
            planes[2][y * strides[2] + x] = uint8_t(std::lround(128.0 + 0.439 * r - 0.368 * g - 0.071 * b));
        }
}

// Digits, '.' and 's' in a 5 x 7 grid, one row a byte (bit 4 the leftmost column).
const uint8_t* Glyph(char c)
{
    static const uint8_t kDigits[10][7] = {{14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14}, {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14}, {2, 6, 10, 18, 31, 2, 2}, {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14},
        {31, 1, 2, 4, 8, 8, 8}, {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
    static const uint8_t kDot[7] = {0, 0, 0, 0, 0, 12, 12};
    static const uint8_t kS[7] = {0, 0, 14, 16, 14, 1, 30};
    if (c >= '0' && c <= '9')
        return kDigits[c - '0'];
    return c == '.' ? kDot : c == 's' ? kS : nullptr;
}

void DrawText(Image& sheet, int left, int top, const std::string& text, int scale)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint8_t* rows = Glyph(text[i]);
        for (int row = 0; rows != nullptr && row < 7; ++row)
            for (int column = 0; column < 5; ++column)
            {
                if ((rows[row] & (16 >> column)) == 0)
                    continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                    {
                        const int x = left + (int(i) * 6 + column) * scale + sx, y = top + row * scale + sy;
                        if (x >= 0 && y >= 0 && x < int(sheet.width) && y < int(sheet.height))
                            std::memset(&sheet.rgba[(size_t(y) * sheet.width + size_t(x)) * 4], 255, 3);
                    }
            }
    }
}

// The width of a text DrawText draws at that scale.
int TextWidth(const std::string& text, int scale)
{
    return text.empty() ? 0 : (int(text.size()) * 6 - 1) * scale;
}

// The frame's thumbnail, shrunk by a whole factor (each pixel the mean of a block of factor x
// factor), at (left, top).
void DrawThumbnail(Image& sheet, const Image& frame, int left, int top, int factor)
{
    const int w = int(frame.width) / factor, h = int(frame.height) / factor, block = factor * factor;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += frame.rgba[(size_t(factor * y + dy) * frame.width + size_t(factor * x + dx)) * 4 + size_t(c)];
            uint8_t* out = &sheet.rgba[(size_t(top + y) * sheet.width + size_t(left + x)) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((sum[c] + block / 2) / block);
            out[3] = 255;
        }
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage, kDetails);
    std::string folder, out, wav, sheetPath;
    double rate = 60.0;
    long every = 2;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--out" || argument == "--wav" || argument == "--sheet" || argument == "--rate" || argument == "--every")
        {
            if (i + 1 >= argc)
                return ToolUsageError(argv[0], kUsage, "'%s' needs a value", argv[i]);
            const std::string value = argv[++i];
            char* end = nullptr;
            if (argument == "--rate")
            {
                rate = std::strtod(value.c_str(), &end);
                if (*end != 0 || !(rate >= 1.0 && rate <= 1000.0))
                    return ToolUsageError(argv[0], kUsage, "'--rate' takes frames a second from 1 to 1000, not '%s'", value.c_str());
            }
            else if (argument == "--every")
            {
                every = std::strtol(value.c_str(), &end, 10);
                if (*end != 0 || every < 1 || every > 1000)
                    return ToolUsageError(argv[0], kUsage, "'--every' takes a whole number from 1 to 1000, not '%s'", value.c_str());
            }
            else
                (argument == "--out" ? out : argument == "--wav" ? wav : sheetPath) = value;
        }
        else if (argument.rfind("--", 0) == 0)
            return ToolUsageError(argv[0], kUsage, "unknown argument '%s'", argv[i]);
        else if (folder.empty())
            folder = argument;
        else
            return ToolUsageError(argv[0], kUsage, "unexpected argument '%s'", argv[i]);
    }
    if (folder.empty() || out.empty())
        return ToolUsageError(argv[0], kUsage, "the capture folder and --out are needed");

    const std::vector<std::pair<long, std::string>> frames = Frames(folder);
    if (frames.empty())
    {
        std::fprintf(stderr, "error: no captured frames (frame-NNNNNN.png) in '%s'\n", folder.c_str());
        return 1;
    }
    Image first;
    if (!ReadPNG(frames[0].second, first))
    {
        std::fprintf(stderr, "error: cannot read the capture '%s'\n", frames[0].second.c_str());
        return 1;
    }
    // VP8 wants even sizes: an odd last column or row is left out.
    const int width = int(first.width) & ~1, height = int(first.height) & ~1;
    const double videoRate = rate / double(every);

    WebMTestClip clip;
    clip.width = width;
    clip.height = height;
    clip.frameRate = videoRate;
    clip.keyInterval = std::max(1, int(std::lround(videoRate * 2.0)));
    clip.videoKilobits = 1500;
    // The movie's pictures: every nth capture by its presentation time, the latest one at or
    // before each picture's time.
    const long lastNumber = frames.back().first;
    clip.frames = int(lastNumber / every);
    std::vector<std::string> pictures;
    size_t next = 0;
    for (int f = 0; f < clip.frames; ++f)
    {
        const long number = long(f + 1) * every;
        while (next + 1 < frames.size() && frames[next + 1].first <= number)
            ++next;
        pictures.push_back(frames[next].second);
    }
    bool failed = false;
    std::string failure;
    Image frame;
    std::string shown;
    clip.pictures = [&](int f, uint8_t* const planes[3], const int strides[3]) {
        const std::string& path = pictures[size_t(f)];
        if (path != shown)
        {
            Image read;
            if (ReadPNG(path, read) && read.width == first.width && read.height == first.height)
                frame = std::move(read);
            else if (!failed)
                failed = true, failure = path;
            shown = path;
        }
        ToI420(frame.rgba.empty() ? first : frame, width, height, planes, strides);
    };
    if (!wav.empty())
    {
        const kits::fmod::WavData mix = kits::fmod::ReadWav(wav.c_str());
        if (mix.result != FMOD_OK || mix.channels < 1 || mix.rate < 8000)
        {
            std::fprintf(stderr, "error: '%s' is not a WAV file the audio kit reads\n", wav.c_str());
            return 1;
        }
        // The mix starts at its first DSP clock of the run; the frames count from the launch.
        const size_t lead = mix.hasClock ? size_t(std::min<uint64_t>(mix.firstClock, uint64_t(mix.rate) * 3600)) : 0;
        clip.audioCodec = "A_VORBIS";
        clip.audioRate = mix.rate;
        clip.audioSamples.assign(lead, 0.0f);
        const size_t count = mix.Frames();
        for (size_t i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < mix.channels; ++c)
                sum += mix.samples[i * size_t(mix.channels) + size_t(c)];
            clip.audioSamples.push_back(std::max(-1.0f, std::min(1.0f, sum / float(mix.channels))));
        }
        // The sound lasts as long as the pictures.
        clip.audioSamples.resize(size_t(double(clip.frames) / videoRate * double(mix.rate)), 0.0f);
    }
    const WebMTestOutput movie = WriteWebMTestClip(clip);
    if (failed)
    {
        std::fprintf(stderr, "error: cannot read the capture '%s' (or it is not %ux%u)\n", failure.c_str(), first.width, first.height);
        return 1;
    }
    FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr || std::fwrite(movie.bytes.data(), 1, movie.bytes.size(), file) != movie.bytes.size())
    {
        if (file != nullptr)
            std::fclose(file);
        std::fprintf(stderr, "error: cannot write the movie '%s'\n", out.c_str());
        return 1;
    }
    std::fclose(file);
    std::printf("movie %s: %d frames at %.4g a second, %dx%d%s\n", out.c_str(), clip.frames, videoRate, width, height, wav.empty() ? "" : ", Vorbis sound");

    if (!sheetPath.empty())
    {
        // A frame every half second: the latest capture presented at or before each time.
        const long step = std::max(1L, std::lround(rate / 2.0));
        std::vector<std::pair<long, std::string>> chosen;
        std::vector<std::string> labels;
        size_t at = 0;
        int widest = 0;
        for (long number = step; number <= lastNumber; number += step)
        {
            while (at + 1 < frames.size() && frames[at + 1].first <= number)
                ++at;
            chosen.emplace_back(number, frames[at].second);
            char text[32];
            std::snprintf(text, sizeof(text), "%.1fs", double(number) / rate);
            labels.emplace_back(text);
            widest = std::max(widest, TextWidth(text, 1));
        }
        // Each label stays under its own picture: on a small screen the thumbnails shrink less
        // (a half, or not at all), then the labels are drawn at the font's own size, and a cell is
        // at least as wide as its label.
        int factor = 3;
        while (factor > 1 && int(first.width) / factor < 2 * widest)
            --factor;
        const int textScale = int(first.width) / factor >= 2 * widest ? 2 : 1;
        const int columns = 8, pad = 6, label = 7 * textScale + 6;
        const int thumbWidth = int(first.width) / factor, thumbHeight = int(first.height) / factor;
        const int cellWidth = std::max(thumbWidth, textScale * widest);
        const int rows = int((chosen.size() + columns - 1) / columns);
        Image sheet;
        sheet.width = uint32_t(pad + columns * (cellWidth + pad));
        sheet.height = uint32_t(pad + rows * (thumbHeight + label + pad));
        sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
        for (size_t i = 3; i < sheet.rgba.size(); i += 4)
            sheet.rgba[i] = 255;
        for (size_t i = 0; i < chosen.size(); ++i)
        {
            Image thumb;
            if (!ReadPNG(chosen[i].second, thumb) || thumb.width != first.width || thumb.height != first.height)
            {
                std::fprintf(stderr, "error: cannot read the capture '%s' (or it is not %ux%u)\n", chosen[i].second.c_str(), first.width, first.height);
                return 1;
            }
            const int left = pad + int(i % columns) * (cellWidth + pad), top = pad + int(i / columns) * (thumbHeight + label + pad);
            DrawThumbnail(sheet, thumb, left, top, factor);
            DrawText(sheet, left, top + thumbHeight + 4, labels[i], textScale);
        }
        if (!WritePNG(sheetPath, sheet))
        {
            std::fprintf(stderr, "error: cannot write the contact sheet '%s'\n", sheetPath.c_str());
            return 1;
        }
        std::printf("contact sheet %s: %zu frames, one every %.4g s\n", sheetPath.c_str(), chosen.size(), double(step) / rate);
    }
    return 0;
}
