// kestu-play-video's contact sheet, read back from the PNG it writes: on every screen, from a
// phone's to a tiny one, each time label lies under its own picture and no other, and the
// pictures show their frames in order.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows from the top
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool WritePicture(const std::string& path, const Picture& picture)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = picture.width;
    png.height = picture.height;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

bool ReadPicture(const std::string& path, Picture& picture)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        return false;
    png.format = PNG_FORMAT_RGBA;
    picture.width = png.width;
    picture.height = png.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

// Frame n's one colour: never white (the labels) nor black (the sheet).
void FrameColour(int n, uint8_t colour[3])
{
    colour[0] = uint8_t(20 + 9 * n);
    colour[1] = uint8_t(200 - 7 * n);
    colour[2] = uint8_t(60 + 3 * (n % 5));
}

struct Box
{
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0; // inclusive
    size_t pixels = 0;
};
} // namespace

class ContactSheet : public testing::TestWithParam<std::pair<uint32_t, uint32_t>>
{
};

// 24 captures at 2 frames a second: the sheet shows each (one every half second), labelled
// "0.5s" to "12.0s", three rows of eight.
TEST_P(ContactSheet, EachLabelLiesUnderItsOwnPicture)
{
    const auto [width, height] = GetParam();
    TemporaryFolder folder("kestu-contact-sheet");
    ASSERT_FALSE(folder.Path().empty());
    const std::string capture = folder / "capture";
    ASSERT_EQ(0, mkdir(capture.c_str(), 0755));
    const int frames = 24;
    for (int n = 1; n <= frames; ++n)
    {
        Picture frame;
        frame.width = width;
        frame.height = height;
        frame.rgba.resize(size_t(width) * height * 4);
        uint8_t colour[3];
        FrameColour(n, colour);
        for (size_t i = 0; i < frame.rgba.size(); i += 4)
            frame.rgba[i] = colour[0], frame.rgba[i + 1] = colour[1], frame.rgba[i + 2] = colour[2], frame.rgba[i + 3] = 255;
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%06d.png", n);
        ASSERT_TRUE(WritePicture(capture + name, frame));
    }
    const std::string command = std::string(KESTU_PLAY_VIDEO_TOOL) + " " + capture + " --rate 2 --every 1 --out " + (folder / "movie.webm") +
        " --sheet " + (folder / "sheet.png") + " > " + (folder / "output.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    Picture sheet;
    ASSERT_TRUE(ReadPicture(folder / "sheet.png", sheet));

    // Each picture: the pixels of its frame's colour, a solid rectangle at least a third of the
    // frame's size, in rows of eight from the left.
    std::vector<Box> pictures(frames);
    std::vector<std::pair<uint32_t, uint32_t>> white;
    for (uint32_t y = 0; y < sheet.height; ++y)
        for (uint32_t x = 0; x < sheet.width; ++x)
        {
            const uint8_t* p = sheet.At(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            {
                white.emplace_back(x, y);
                continue;
            }
            for (int n = 1; n <= frames; ++n)
            {
                uint8_t colour[3];
                FrameColour(n, colour);
                if (p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2])
                {
                    Box& box = pictures[size_t(n - 1)];
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                    ++box.pixels;
                }
            }
        }
    for (int i = 0; i < frames; ++i)
    {
        SCOPED_TRACE("picture " + std::to_string(i));
        const Box& box = pictures[size_t(i)];
        ASSERT_GT(box.pixels, 0u);
        EXPECT_EQ(size_t(box.right - box.left + 1) * (box.bottom - box.top + 1), box.pixels);
        EXPECT_GE(3 * (box.right - box.left + 1), width - 2);
        EXPECT_GE(3 * (box.bottom - box.top + 1), height - 2);
        if (i % 8 != 0)
        {
            EXPECT_EQ(pictures[size_t(i - 1)].top, box.top);
            EXPECT_GT(box.left, pictures[size_t(i - 1)].right + 1);
        }
        else if (i > 0)
            EXPECT_GT(box.top, pictures[size_t(i - 8)].bottom + 1);
    }

    // Every label pixel lies below a picture of its row and belongs to the last picture that
    // starts left of it; each label then ends before the next picture's columns, with a dark
    // column between. Where a label fits under its picture (all but the tiniest screen), it stays
    // within the picture's columns.
    std::vector<Box> labels(frames);
    for (const auto& [x, y] : white)
    {
        int owner = -1;
        for (int i = 0; i < frames; ++i)
        {
            const Box& box = pictures[size_t(i)];
            const uint32_t rowEnd = i + 8 < frames ? pictures[size_t(i + 8)].top : sheet.height;
            if (y > box.bottom && y < rowEnd && x >= box.left)
                owner = i;
        }
        ASSERT_NE(-1, owner) << "a label pixel at " << x << ", " << y << " lies under no picture";
        Box& label = labels[size_t(owner)];
        label.left = std::min(label.left, x), label.right = std::max(label.right, x);
        label.top = std::min(label.top, y), label.bottom = std::max(label.bottom, y);
        ++label.pixels;
    }
    for (int i = 0; i < frames; ++i)
    {
        SCOPED_TRACE("label " + std::to_string(i));
        const Box& picture = pictures[size_t(i)];
        const Box& label = labels[size_t(i)];
        ASSERT_GT(label.pixels, 0u);
        // The digits' 7 rows, at least.
        EXPECT_GE(label.bottom - label.top + 1, 7u);
        if (i % 8 != 7 && i + 1 < frames)
            EXPECT_LT(label.right + 1, pictures[size_t(i + 1)].left);
        if (width >= 32)
            EXPECT_LE(label.right, picture.right);
    }
}

// A phone's screen, the small one of the report (128 x 128), a tiny one whose pictures are
// narrower than their labels.
INSTANTIATE_TEST_SUITE_P(Screens, ContactSheet,
    testing::Values(std::make_pair(390u, 844u), std::make_pair(128u, 128u), std::make_pair(64u, 64u), std::make_pair(16u, 16u)));
