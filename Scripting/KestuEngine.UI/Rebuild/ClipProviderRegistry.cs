using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A component that clips the graphics below it to a rectangle, recomputed once per frame
    // between the layout and the graphic pass.
    public interface IClipProvider
    {
        void ApplyClipping();
    }

    // Every enabled clip provider, each once; the rebuild registry's pass applies them in order.
    public class ClipProviderRegistry
    {
        static ClipProviderRegistry s_Instance;

        readonly IndexedSet<IClipProvider> m_Providers = new IndexedSet<IClipProvider>();

        protected ClipProviderRegistry()
        {
        }

        public static ClipProviderRegistry instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new ClipProviderRegistry();
                return s_Instance;
            }
        }

        // The count is read on every step: a provider may enable another while it clips.
        public void ApplyAllClipping()
        {
            for (int i = 0; i < m_Providers.Count; ++i)
                m_Providers[i].ApplyClipping();
        }

        public static void RegisterClipProvider(IClipProvider provider)
        {
            if (provider == null)
                return;
            instance.m_Providers.AddUnique(provider);
        }

        public static void UnregisterClipProvider(IClipProvider provider)
        {
            if (provider == null)
                return;
            instance.m_Providers.Remove(provider);
        }
    }

    // The rectangle arithmetic of nested rectangular masks.
    public static class ClipRectUtility
    {
        // Rectangles that only touch give a zero-sized rectangle at the touching edge; apart,
        // (0, 0, 0, 0).
        public static Rect IntersectRects(Rect a, Rect b)
        {
            float left = Mathf.Max(a.x, b.x);
            float right = Mathf.Min(a.x + a.width, b.x + b.width);
            float bottom = Mathf.Max(a.y, b.y);
            float top = Mathf.Min(a.y + a.height, b.y + b.height);
            if (right >= left && top >= bottom)
                return new Rect(left, bottom, right - left, top - bottom);
            return new Rect(0f, 0f, 0f, 0f);
        }

        // The rectangle all the masks share; valid only when it has an area.
        public static Rect FindCommonClipRect(List<RectMask2D> masks, out bool validRect)
        {
            if (masks == null || masks.Count == 0)
            {
                validRect = false;
                return new Rect();
            }
            Rect current = masks[0].CanvasSpaceRect;
            for (int i = 0; i < masks.Count; ++i)
                current = IntersectRects(current, masks[i].CanvasSpaceRect);
            if (current.width <= 0f || current.height <= 0f)
            {
                validRect = false;
                return new Rect();
            }
            validRect = true;
            float xMin = current.x;
            float yMin = current.y;
            float xMax = current.x + current.width;
            float yMax = current.y + current.height;
            return new Rect(xMin, yMin, xMax - xMin, yMax - yMin);
        }
    }
}
