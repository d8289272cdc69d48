using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A rectangle in a canvas's space from a rect transform's world corners.
    public class CanvasRectCalculator
    {
        readonly Vector3[] m_WorldCorners = new Vector3[4];
        readonly Vector3[] m_CanvasCorners = new Vector3[4];

        // From corner 0 (bottom left) to corner 2 in the canvas's local space; zero without a canvas.
        public Rect RectInCanvas(RectTransform rectTransform, Canvas canvas)
        {
            if (canvas == null || rectTransform == null)
                return new Rect();
            rectTransform.GetWorldCorners(m_WorldCorners);
            Transform canvasTransform = canvas.transform;
            for (int i = 0; i < 4; i++)
                m_CanvasCorners[i] = canvasTransform.InverseTransformPoint(m_WorldCorners[i]);
            return new Rect(m_CanvasCorners[0].x, m_CanvasCorners[0].y, m_CanvasCorners[2].x - m_CanvasCorners[0].x,
                m_CanvasCorners[2].y - m_CanvasCorners[0].y);
        }

        // A rect transform's rectangle in the local space of a root canvas (world space without
        // one), over the smallest and largest x and y of its corners.
        public static Rect RectInRootSpace(RectTransform rectTransform, Canvas root, Vector3[] corners)
        {
            rectTransform.GetWorldCorners(corners);
            if (root != null)
            {
                Matrix4x4 toRoot = root.transform.worldToLocalMatrix;
                for (int i = 0; i < 4; i++)
                    corners[i] = toRoot.MultiplyPoint(corners[i]);
            }
            return SpanOf(corners);
        }

        // The rectangle over the smallest and largest x and y of the four corners.
        public static Rect SpanOf(Vector3[] corners)
        {
            float xMin = corners[0].x, xMax = corners[0].x, yMin = corners[0].y, yMax = corners[0].y;
            for (int i = 1; i < 4; i++)
            {
                xMin = Mathf.Min(xMin, corners[i].x);
                xMax = Mathf.Max(xMax, corners[i].x);
                yMin = Mathf.Min(yMin, corners[i].y);
                yMax = Mathf.Max(yMax, corners[i].y);
            }
            return new Rect(xMin, yMin, xMax - xMin, yMax - yMin);
        }

        // Rectangles of negative size are normalised first. A rectangle that is not finite (a
        // canvas scaled to nothing) overlaps everything, so that nothing is culled by accident.
        public static bool Overlaps(Rect a, Rect b)
        {
            if (!IsFinite(a) || !IsFinite(b))
                return true;
            float aMinX = Mathf.Min(a.x, a.x + a.width), aMaxX = Mathf.Max(a.x, a.x + a.width);
            float aMinY = Mathf.Min(a.y, a.y + a.height), aMaxY = Mathf.Max(a.y, a.y + a.height);
            float bMinX = Mathf.Min(b.x, b.x + b.width), bMaxX = Mathf.Max(b.x, b.x + b.width);
            float bMinY = Mathf.Min(b.y, b.y + b.height), bMaxY = Mathf.Max(b.y, b.y + b.height);
            return bMaxX > aMinX && bMinX < aMaxX && bMaxY > aMinY && bMinY < aMaxY;
        }

        static bool IsFinite(Rect r)
        {
            return !float.IsNaN(r.x) && !float.IsNaN(r.y) && !float.IsNaN(r.width) && !float.IsNaN(r.height) && !float.IsInfinity(r.x) &&
                !float.IsInfinity(r.y) && !float.IsInfinity(r.width) && !float.IsInfinity(r.height);
        }
    }

    // A rectangular mask: the graphics below it register with it, get the rectangle that it
    // shares with every enclosing rect mask as their clip rectangle, and are culled when they
    // lie wholly outside. Clipping runs once a frame between the layout and the graphic pass.
    [AddComponentMenu("UI/Rect Mask 2D")]
    public class RectMask2D : UIComponentBehaviour, IClipProvider, IRaycastLocationFilter
    {
        [System.NonSerialized] readonly CanvasRectCalculator m_CanvasRectCalculator = new CanvasRectCalculator();
        [System.NonSerialized] RectTransform m_RectTransform;
        [System.NonSerialized] readonly IndexedSet<IRectClippable> m_ClipTargets = new IndexedSet<IRectClippable>();
        [System.NonSerialized] bool m_ShouldRecalculateClipRects;
        [System.NonSerialized] readonly List<RectMask2D> m_Clippers = new List<RectMask2D>();
        [System.NonSerialized] Rect m_LastClipRectCanvasSpace;
        [System.NonSerialized] bool m_LastValidClipRect;
        [System.NonSerialized] bool m_ForceClip;
        [System.NonSerialized] Canvas m_Canvas;
        readonly Vector3[] m_Corners = new Vector3[4];

        protected RectMask2D()
        {
        }

        public RectTransform rectTransform
        {
            get
            {
                if (ReferenceEquals(m_RectTransform, null))
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        // The outermost canvas above, cached while it lives.
        Canvas canvas
        {
            get
            {
                if (m_Canvas == null)
                {
                    List<Canvas> list = TempListPool<Canvas>.Get();
                    try
                    {
                        gameObject.GetComponentsInParent(false, list);
                        m_Canvas = list.Count > 0 ? list[list.Count - 1] : null;
                    }
                    finally
                    {
                        TempListPool<Canvas>.Release(list);
                    }
                }
                return m_Canvas;
            }
        }

        // This mask's rectangle in the space of the outermost canvas.
        public Rect CanvasSpaceRect
        {
            get { return m_CanvasRectCalculator.RectInCanvas(rectTransform, canvas); }
        }

        // The clip rectangle of the last pass, and whether it has an area.
        public Rect clipRect { get { return m_LastClipRectCanvasSpace; } }
        public bool clipRectValid { get { return m_LastValidClipRect; } }

        // The root canvas's own rectangle in its local space: what an overlay shows.
        Rect RootCanvasRect(Canvas root)
        {
            var rootRect = root.transform as RectTransform;
            if (rootRect == null)
                return new Rect(float.NaN, float.NaN, float.NaN, float.NaN);
            return CanvasRectCalculator.RectInRootSpace(rootRect, root, m_Corners);
        }

        internal void MarkClippersDirty()
        {
            m_ShouldRecalculateClipRects = true;
        }

        public void RegisterClipTarget(IRectClippable clippable)
        {
            if (clippable == null)
                return;
            m_ShouldRecalculateClipRects = true;
            m_ClipTargets.AddUnique(clippable);
            m_ForceClip = true;
        }

        // The graphic loses its clipping at once.
        public void UnregisterClipTarget(IRectClippable clippable)
        {
            if (clippable == null)
                return;
            m_ShouldRecalculateClipRects = true;
            clippable.ApplyClipRect(new Rect(), false);
            m_ClipTargets.Remove(clippable);
            m_ForceClip = true;
        }

        // Raycasts pass outside the mask's rectangle only while it is off.
        public virtual bool AcceptsRaycastAt(Vector2 sp, Camera eventCamera)
        {
            if (!isActiveAndEnabled)
                return true;
            return RectTransformUtility.RectangleContainsScreenPoint(rectTransform, sp, eventCamera);
        }

        bool IRaycastLocationFilter.AcceptsScreenPoint(Vector2 sp, Camera eventCamera)
        {
            return AcceptsRaycastAt(sp, eventCamera);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_ShouldRecalculateClipRects = true;
            ClipProviderRegistry.RegisterClipProvider(this);
            MaskHierarchy.BroadcastRectClipChange(this);
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            m_ClipTargets.Clear();
            m_Clippers.Clear();
            ClipProviderRegistry.UnregisterClipProvider(this);
            MaskHierarchy.BroadcastRectClipChange(this);
        }

        protected override void OnTransformParentChanged()
        {
            base.OnTransformParentChanged();
            m_ShouldRecalculateClipRects = true;
        }

        protected override void OnCanvasHierarchyChanged()
        {
            m_Canvas = null;
            base.OnCanvasHierarchyChanged();
            m_ShouldRecalculateClipRects = true;
        }

        // The clip rectangle is sent only when it changed or a target came or went; a graphic that
        // did not move under an unchanged rectangle keeps its cull state.
        void IClipProvider.ApplyClipping()
        {
            ApplyClipToChildren();
        }

        public virtual void ApplyClipToChildren()
        {
            Canvas current = canvas;
            if (current == null)
                return;
            if (m_ShouldRecalculateClipRects)
            {
                MaskHierarchy.CollectRectClipsAbove(this, m_Clippers);
                m_ShouldRecalculateClipRects = false;
            }
            bool validRect;
            Rect clip = ClipRectUtility.FindCommonClipRect(m_Clippers, out validRect);
            Canvas root = current.rootCanvas;
            bool maskCulled = root != null && root.renderMode != RenderMode.WorldSpace &&
                !CanvasRectCalculator.Overlaps(clip, RootCanvasRect(root));
            bool clipChanged = clip != m_LastClipRectCanvasSpace;
            for (int i = 0; i < m_ClipTargets.Count; i++)
            {
                IRectClippable target = m_ClipTargets[i];
                if (clipChanged || m_ForceClip)
                    target.ApplyClipRect(clip, validRect);
                MaskableCanvasGraphic graphic = target as MaskableCanvasGraphic;
                if (graphic != null && !graphic.canvasRenderer.hasMoved && !clipChanged)
                    continue;
                if (maskCulled)
                    target.ApplyCulling(new Rect(), false);
                else
                    target.ApplyCulling(clip, validRect);
            }
            m_LastClipRectCanvasSpace = clip;
            m_LastValidClipRect = validRect;
            m_ForceClip = false;
        }
    }
}
