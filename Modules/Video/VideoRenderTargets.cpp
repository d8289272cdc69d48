#include "Modules/Video/VideoRenderTargets.h"
#include <cmath>

VideoTargetRect ComputeVideoTargetRect(int32_t aspectRatio, float W, float H, float vw, float vh, float u)
{
    const float s = 1.0f + std::fabs(u);
    const float heightOr1 = H != 0.0f ? H : 1.0f;
    const float vwOr1 = vw != 0.0f ? vw : 1.0f;
    const float vhOr1 = vh != 0.0f ? vh : 1.0f;
    VideoTargetRect rect;
    const auto fitVertically = [&] {
        const float pw = vw * H / vhOr1;
        rect.width = pw / W;
        rect.x0 = u / 2.0f + (W / 2.0f - pw / 2.0f) / W;
        rect.y0 = 0.0f;
        rect.height = 1.0f;
    };
    const auto fitHorizontally = [&] {
        const float ph = (W / vwOr1) * s * vh;
        rect.height = ph / H;
        rect.y0 = (H / 2.0f - ph / 2.0f) / H;
        rect.width = s;
        rect.x0 = u < 0.0f ? u : 0.0f;
    };
    switch (aspectRatio)
    {
        case kVideoAspectNoScaling:
            rect.width = vw / W;
            rect.height = vh / H;
            rect.x0 = (W / 2.0f - vw / 2.0f) / W + u / 2.0f;
            rect.y0 = (H / 2.0f - vh / 2.0f) / H;
            break;
        case kVideoAspectFitVertically:
            fitVertically();
            break;
        case kVideoAspectFitHorizontally:
            fitHorizontally();
            break;
        case kVideoAspectFitInside:
        case kVideoAspectFitOutside:
        {
            const float rt = (W / heightOr1) * s;
            const float rv = vw / vhOr1;
            if ((aspectRatio == kVideoAspectFitInside && rt < rv) || (aspectRatio == kVideoAspectFitOutside && rt > rv))
                fitHorizontally();
            else
                fitVertically();
            break;
        }
        default:
            // Stretch, also for a mode the player does not know (its rectangle would be empty).
            rect.width = s;
            rect.height = 1.0f;
            rect.y0 = 0.0f;
            rect.x0 = u < 0.0f ? u : 0.0f;
            break;
    }
    return rect;
}

namespace
{
const VideoCubeLayout kCubeLayouts[4] = {
    {3, 4, {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 0}}, {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}}},
    {4, 3, {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}}, {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}}},
    {1, 6, {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}, {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}}},
    {6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}}},
};
}

int32_t ChooseVideoCubeLayout(float ratio)
{
    const float narrow = 0.4583333f;
    const float wide = 3.6666667f;
    if (ratio <= narrow)
        return 2;
    if (ratio < 1.0f)
        return 0;
    if (ratio < wide)
        return 1;
    return 3;
}

const VideoCubeLayout& GetVideoCubeLayout(int32_t layout)
{
    return kCubeLayouts[layout >= 0 && layout < 4 ? layout : 1];
}

int32_t ChooseVideoCameraCallbackKind(int32_t renderMode, float cameraAlpha, bool pictureHasAlpha, int32_t renderingPath)
{
    if (renderMode == 0)
        return 0;
    if (renderMode != 1)
        return -1;
    return cameraAlpha < 1.0f || pictureHasAlpha || renderingPath == 2 || renderingPath == 3 ? 2 : 1;
}
