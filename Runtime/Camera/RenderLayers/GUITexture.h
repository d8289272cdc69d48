// Textures drawn into screen rectangles in immediate mode: one quad, or a nine-slice grid when
// borders are given, written into the device's dynamic geometry buffer and drawn with a GUI
// material (the immediate-mode GUI passes its own clipping material). Also the snapping of GUI
// coordinates to whole device pixels through the alignment matrices the GUI keeps current.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Texture;

// The GUI-space to clip-space matrix and its inverse (identity at start).
void SetGUIAlignmentMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
// In pixels; 0 until set, and the helpers below change nothing while either side is not above 0.
void SetGUIAlignmentScreenSize(float width, float height);

// The point moved onto the nearest device pixel; pixel receives that pixel's position.
Vector2f AlignPointToPixels(const Vector2f& point, Vector2f* pixel = nullptr);
// Both corners snapped; pixelRect receives the rectangle in pixels.
Rectf AlignRectToPixels(const Rectf& rect, Rectf* pixelRect = nullptr);

// The nine-slice grid: 16 vertices and 54 indices; one quad without borders: 4 and 6.
constexpr uint32_t kGUITextureQuadVertices = 4;
constexpr uint32_t kGUITextureQuadIndices = 6;
constexpr uint32_t kGUITextureSlicedVertices = 16;
constexpr uint32_t kGUITextureSlicedIndices = 54;

// Draws the source rectangle (in texture units) of the texture into the screen rectangle with
// the borders (pixels) kept unscaled, every vertex in the colour; the material (null: the GUI
// texture material) gets the texture and the rounded-rectangle values (border widths, corner
// radii) and draws pass `pass`, or every pass for -1. A null texture or material or an invalid
// pass is logged every time and draws nothing; a full geometry buffer skips the draw.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, ColorRGBA32 color, const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder,
    ColorRGBA32 color, Material* material, int32_t pass);

// The materials on "Hidden/Internal-GUITexture" and "Hidden/Internal-GUIRoundedRect" (the error
// shader when the script mapper has neither), made at first use and kept for the process.
Material* GetGUITextureMaterial();
Material* GetGUIRoundedRectMaterial();

// The rounded-rectangle values DrawGUITexture gives its material: "_Rect" (the snapped rectangle,
// negative sides 0), "_CornerRadiuses" (each clamped to half the shorter side) and
// "_BorderWidths" (all zero: the whole rectangle twice; else each clamped to the side left by its
// corner).
struct GUIRoundedRectValues
{
    Vector4f rect;
    Vector4f cornerRadiuses;
    Vector4f borderWidths;
};
GUIRoundedRectValues CalculateGUIRoundedRectValues(const Rectf& screenRect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses);
