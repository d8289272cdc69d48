using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Screen points into rect transforms, pixel snapping, and mirrored or transposed layouts.
    public static class RectTransformUtility
    {
        // Made by the class initialiser for corner queries; nothing here reads it yet.
        internal static readonly Vector3[] s_Corners = new Vector3[4];

        // Without a camera the point is tested against the rectangle in x and y.
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return PointInRectangle(screenPoint, rect, cam);
        }

        static bool PointInRectangle(Vector2 screenPoint, RectTransform rect, Camera cam)
        {
            return PointInRectangle_Injected(ref screenPoint, rect, cam);
        }

        // Where the ray through the screen point meets the rectangle's plane; false, and the
        // origin, when it does not.
        public static bool ScreenPointToWorldPointInRectangle(RectTransform rect, Vector2 screenPoint, Camera cam, out Vector3 worldPoint)
        {
            worldPoint = Vector3.zero;
            Ray ray = ScreenPointToRay(cam, screenPoint);
            var plane = new Plane(rect.rotation * Vector3.back, rect.position);
            float distance;
            if (!plane.Raycast(ray, out distance))
                return false;
            worldPoint = ray.GetPoint(distance);
            return true;
        }

        // The same point in the rectangle's own space (x and y).
        public static bool ScreenPointToLocalPointInRectangle(RectTransform rect, Vector2 screenPoint, Camera cam, out Vector2 localPoint)
        {
            localPoint = Vector2.zero;
            Vector3 worldPoint;
            if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, out worldPoint))
                return false;
            Vector3 local = rect.InverseTransformPoint(worldPoint);
            localPoint = new Vector2(local.x, local.y);
            return true;
        }

        // Without a live camera: straight into the screen from 100 units in front of it.
        public static Ray ScreenPointToRay(Camera cam, Vector2 screenPos)
        {
            if (cam != null)
                return cam.ScreenPointToRay(new Vector3(screenPos.x, screenPos.y, 0f));
            return new Ray(new Vector3(screenPos.x, screenPos.y, -100f), Vector3.forward);
        }

        public static Vector2 WorldToScreenPoint(Camera cam, Vector3 worldPoint)
        {
            if (cam == null)
                return new Vector2(worldPoint.x, worldPoint.y);
            Vector3 screen = cam.WorldToScreenPoint(worldPoint);
            return new Vector2(screen.x, screen.y);
        }

        // Mirrors the pivot on the axis (0 x, 1 y; any other raises the vector's index error) and,
        // unless the positioning is kept, the anchored position and the anchors. Children are
        // mirrored first, always with their positioning.
        public static void FlipLayoutOnAxis(RectTransform rect, int axis, bool keepPositioning, bool recursive)
        {
            if (rect == null)
                return;
            if (recursive)
            {
                for (int i = 0; i < rect.childCount; i++)
                {
                    var child = rect.GetChild(i) as RectTransform;
                    if ((object)child != null)
                        FlipLayoutOnAxis(child, axis, false, true);
                }
            }
            Vector2 pivot = rect.pivot;
            pivot[axis] = 1f - pivot[axis];
            rect.pivot = pivot;
            if (keepPositioning)
                return;
            Vector2 anchoredPosition = rect.anchoredPosition;
            anchoredPosition[axis] = -anchoredPosition[axis];
            rect.anchoredPosition = anchoredPosition;
            Vector2 anchorMin = rect.anchorMin;
            Vector2 anchorMax = rect.anchorMax;
            float oldMin = anchorMin[axis];
            anchorMin[axis] = 1f - anchorMax[axis];
            anchorMax[axis] = 1f - oldMin;
            rect.anchorMin = anchorMin;
            rect.anchorMax = anchorMax;
        }

        // Swaps x and y of the pivot and the size and, unless the positioning is kept, of the
        // anchored position and the anchors; children first, always with their positioning.
        public static void FlipLayoutAxes(RectTransform rect, bool keepPositioning, bool recursive)
        {
            if (rect == null)
                return;
            if (recursive)
            {
                for (int i = 0; i < rect.childCount; i++)
                {
                    var child = rect.GetChild(i) as RectTransform;
                    if ((object)child != null)
                        FlipLayoutAxes(child, false, true);
                }
            }
            rect.pivot = GetTransposed(rect.pivot);
            rect.sizeDelta = GetTransposed(rect.sizeDelta);
            if (keepPositioning)
                return;
            rect.anchoredPosition = GetTransposed(rect.anchoredPosition);
            rect.anchorMin = GetTransposed(rect.anchorMin);
            rect.anchorMax = GetTransposed(rect.anchorMax);
        }

        static Vector2 GetTransposed(Vector2 input)
        {
            return new Vector2(input.y, input.x);
        }

        // Snapped to the pixel grid of the outermost pixel-perfect canvas; unchanged otherwise.
        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 result;
            PixelAdjustPoint_Injected(ref point, elementTransform, canvas, out result);
            return result;
        }

        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect result;
            PixelAdjustRect_Injected(rectTransform, canvas, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool PointInRectangle_Injected(ref Vector2 screenPoint, RectTransform rect, Camera cam);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void PixelAdjustPoint_Injected(ref Vector2 point, Transform elementTransform, Canvas canvas, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void PixelAdjustRect_Injected(RectTransform rectTransform, Canvas canvas, out Rect ret);
    }

    // Brackets and markers of the canvas UI's work for the profiler; the native side keeps nothing.
    public static class UISystemProfilerApi
    {
        public enum SampleType
        {
            Layout = 0,
            Render = 1,
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BeginSample(SampleType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EndSample(SampleType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddMarker(string name, Object obj);
    }
}
