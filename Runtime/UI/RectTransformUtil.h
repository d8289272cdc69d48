// Geometry on rect transforms that the user interface needs from native code: whether a screen
// point falls inside a rect transform's rectangle, and the snapping of a point or a rectangle to
// whole pixels of a pixel-perfect canvas. Main thread only.
#pragma once
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

namespace RectTransformUtility
{
// With a camera: whether the ray through the screen point hits the rectangle's quad in world
// space. Without one: the point against the quad's x and y, its border inside. False for null.
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, const Camera* camera);
// The point snapped in the space of the outermost pixel-perfect canvas at or above the canvas;
// unchanged without a canvas, on a world canvas, without pixel perfection or at scale 0.
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, Canvas* canvas);
// The rect transform's rectangle with its four edge midpoints snapped the same way; the plain
// rectangle where nothing snaps, (0, 0, 0, 0) for null.
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
} // namespace RectTransformUtility
} // namespace UI
