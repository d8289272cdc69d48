// Where a video player's picture lands, in closed form: the rectangle of each aspect mode, the
// cube layouts by the movie's shape, and the camera callback kinds.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Video/VideoRenderTargets.h"

TEST(VideoRenderTargets, AspectModesPlaceThePicture)
{
    const struct
    {
        int32_t mode;
        float W, H, vw, vh;
        VideoTargetRect rect;
    } cases[] = {
        // 1920 x 1080 across a 1000 x 1000 target: a centred band 562.5 px high.
        {kVideoAspectFitHorizontally, 1000, 1000, 1920, 1080, {0.0f, 0.21875f, 1.0f, 0.5625f}},
        {kVideoAspectFitVertically, 1000, 1000, 1920, 1080, {(500.0f - 1920.0f / 1.08f * 0.5f) / 1000.0f, 0.0f, 1920.0f / 1.08f / 1000.0f, 1.0f}},
        {kVideoAspectNoScaling, 1000, 1000, 500, 250, {0.25f, 0.375f, 0.5f, 0.25f}},
        {kVideoAspectStretch, 1000, 500, 1920, 1080, {0.0f, 0.0f, 1.0f, 1.0f}},
        // Fit inside: a narrower target than the movie fits horizontally, a wider one vertically.
        {kVideoAspectFitInside, 1000, 1000, 1920, 1080, {0.0f, 0.21875f, 1.0f, 0.5625f}},
        {kVideoAspectFitInside, 4000, 1000, 1920, 1080, {(2000.0f - 1920.0f / 1.08f * 0.5f) / 4000.0f, 0.0f, 1920.0f / 1.08f / 4000.0f, 1.0f}},
        // Fit outside is the opposite.
        {kVideoAspectFitOutside, 1000, 1000, 1920, 1080, {(500.0f - 1920.0f / 1.08f * 0.5f) / 1000.0f, 0.0f, 1920.0f / 1.08f / 1000.0f, 1.0f}},
        // An unknown mode stretches.
        {17, 1000, 500, 1920, 1080, {0.0f, 0.0f, 1.0f, 1.0f}},
        {-1, 1000, 500, 1920, 1080, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        const VideoTargetRect rect = ComputeVideoTargetRect(c.mode, c.W, c.H, c.vw, c.vh, 0.0f);
        EXPECT_NEAR(c.rect.x0, rect.x0, 1e-5) << c.mode << " " << c.W;
        EXPECT_NEAR(c.rect.y0, rect.y0, 1e-5) << c.mode << " " << c.W;
        EXPECT_NEAR(c.rect.width, rect.width, 1e-5) << c.mode << " " << c.W;
        EXPECT_NEAR(c.rect.height, rect.height, 1e-5) << c.mode << " " << c.W;
    }
}

TEST(VideoRenderTargets, AnOffCentreViewAxisWidensAndShiftsThePicture)
{
    // u = -0.2: stretch covers 1.2 target widths starting 0.2 to the left.
    const VideoTargetRect rect = ComputeVideoTargetRect(kVideoAspectStretch, 1000, 1000, 1920, 1080, -0.2f);
    EXPECT_NEAR(-0.2f, rect.x0, 1e-6);
    EXPECT_NEAR(1.2f, rect.width, 1e-6);
    // A picture without size is taken as 1 x 1 rather than divided by 0.
    const VideoTargetRect empty = ComputeVideoTargetRect(kVideoAspectFitHorizontally, 1000, 1000, 0, 0, 0.0f);
    EXPECT_TRUE(std::isfinite(empty.y0) && std::isfinite(empty.height));
}

TEST(VideoRenderTargets, CubeLayoutsFollowTheMoviesShape)
{
    const struct
    {
        float width, height;
        int32_t layout;
    } cases[] = {{4096, 3072, 1}, {1024, 6144, 2}, {6144, 1024, 3}, {3072, 4096, 0}, {1000, 1000, 1}, {1000, 3000, 2}, {4000, 1000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.layout, ChooseVideoCubeLayout(c.width / c.height)) << c.width << " x " << c.height;
    const VideoCubeLayout& cross = GetVideoCubeLayout(1);
    EXPECT_EQ(4, cross.columns);
    EXPECT_EQ(3, cross.rows);
    EXPECT_EQ(3, cross.cells[5][0]);
    // Face 5 of the vertical cross is turned by half a turn.
    EXPECT_EQ(1.0f, GetVideoCubeLayout(0).quads[5][0]);
    EXPECT_EQ(0.0f, GetVideoCubeLayout(0).quads[4][0]);
}

TEST(VideoRenderTargets, TheNearPlaneBlendsWhenThePictureOrTheCameraAsksForIt)
{
    const struct
    {
        int32_t mode;
        float alpha;
        bool pictureAlpha;
        int32_t path;
        int32_t kind;
    } cases[] = {{0, 0.5f, true, 3, 0}, {1, 1.0f, false, 1, 1}, {1, 0.99f, false, 1, 2}, {1, 1.0f, true, 1, 2}, {1, 1.0f, false, 2, 2}, {1, 1.0f, false, 3, 2},
        {2, 1.0f, false, 1, -1}, {3, 1.0f, false, 1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, ChooseVideoCameraCallbackKind(c.mode, c.alpha, c.pictureAlpha, c.path)) << c.mode << " " << c.alpha << " " << c.path;
}
