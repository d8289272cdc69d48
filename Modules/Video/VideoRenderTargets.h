// Where a video player's picture goes: the rectangle of a target its aspect mode gives, the cube
// layouts a movie is cut into for a cube render texture, and the camera callback kind of each
// camera mode. The drawing itself is the player's (RenderToTarget, BlitToTargetTexture).
#pragma once
#include <cstdint>

enum VideoAspectRatio : int32_t
{
    kVideoAspectNoScaling = 0,
    kVideoAspectFitVertically = 1,
    kVideoAspectFitHorizontally = 2,
    kVideoAspectFitInside = 3,
    kVideoAspectFitOutside = 4,
    kVideoAspectStretch = 5,
};

// In units of the target: the picture covers x0..x0 + width, y0..y0 + height.
struct VideoTargetRect
{
    float x0 = 0.0f;
    float y0 = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// A W x H target showing a vw x vh picture; u is the horizontal position of the projected view
// axis (0 but for off-centre eye projections). A mode outside 0..5 stretches.
VideoTargetRect ComputeVideoTargetRect(int32_t aspectRatio, float targetWidth, float targetHeight, float videoWidth, float videoHeight, float u);

struct VideoCubeLayout
{
    int32_t columns;
    int32_t rows;
    // Per cube face: its cell and the quad (x0, y0, x1, y1) it is drawn on in the face.
    int32_t cells[6][2];
    float quads[6][4];
};

// The layout of a movie of width / height ratio: 0 (3 x 4), 1 (4 x 3), 2 (1 x 6), 3 (6 x 1).
int32_t ChooseVideoCubeLayout(float ratio);
const VideoCubeLayout& GetVideoCubeLayout(int32_t layout);

// The camera render callback kind of render mode 0 (far plane, kind 0) and 1 (near plane: kind
// 2 when the picture or the camera blends it, or the camera renders deferred, else 1); -1 for
// the other modes.
int32_t ChooseVideoCameraCallbackKind(int32_t renderMode, float cameraAlpha, bool pictureHasAlpha, int32_t renderingPath);
