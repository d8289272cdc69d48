// The graphic raycaster's graphic pass from scripts: 500 graphics of an overlay canvas in a
// 25 x 20 grid tested against one pointer position (one hit), against the 500 rectangle tests
// alone.
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        const int kRaycastGraphics = 500;
        static Canvas s_RaycastCanvas;
        static readonly List<Graphic> s_RaycastFound = new List<Graphic>(kRaycastGraphics);
        static readonly List<Graphic> s_RaycastHits = new List<Graphic>();
        static RectTransform[] s_RaycastRects;
        static Vector2 s_RaycastPointer;

        public static void PrepareGraphicRaycast()
        {
            s_RaycastCanvas = new GameObject("Raycast Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            s_RaycastCanvas.renderMode = RenderMode.ScreenSpaceOverlay;
            s_RaycastRects = new RectTransform[kRaycastGraphics];
            for (int i = 0; i < kRaycastGraphics; i++)
            {
                var gameObject = new GameObject("Target", typeof(RectTransform), typeof(CanvasRenderer));
                var rect = (RectTransform)gameObject.transform;
                rect.SetParent(s_RaycastCanvas.transform, false);
                rect.anchorMin = rect.anchorMax = Vector2.zero;
                rect.sizeDelta = new Vector2(10f, 10f);
                rect.anchoredPosition = new Vector2(5f + 10f * (i % 25), 5f + 10f * (i / 25));
                s_RaycastFound.Add(gameObject.AddComponent<BenchQuad>());
                s_RaycastRects[i] = rect;
            }
            s_RaycastPointer = new Vector2(123f, 77f);
        }

        // After a frame has drawn the canvas (graphics not drawn yet take no raycasts).
        public static int GraphicRaycastHits()
        {
            return RaycastGraphicsOnce();
        }

        static int RaycastGraphicsOnce()
        {
            s_RaycastHits.Clear();
            GraphicRaycaster.RaycastGraphics(s_RaycastCanvas, null, s_RaycastPointer, s_RaycastFound, s_RaycastHits);
            return s_RaycastHits.Count;
        }

        // A call is one graphic tested: count / 500 casts.
        public static int RaycastGraphics(int count)
        {
            int hits = 0;
            for (int done = 0; done < count; done += kRaycastGraphics)
                hits += RaycastGraphicsOnce();
            return hits;
        }

        public static int RectangleContainsScreenPoint(int count)
        {
            RectTransform[] rects = s_RaycastRects;
            int hits = 0;
            for (int done = 0; done < count; done += kRaycastGraphics)
            {
                for (int i = 0; i < rects.Length; i++)
                {
                    if (RectTransformUtility.RectangleContainsScreenPoint(rects[i], s_RaycastPointer, null))
                        hits++;
                }
            }
            return hits;
        }
    }
}
