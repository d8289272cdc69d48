using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A rectangular mask: a clip provider while it is enabled, whose clip rectangle each frame is
    // the part of its own rectangle that every enclosing mask shares.
    public class RectMask2D : UIComponentBehaviour, IClipProvider
    {
        [System.NonSerialized] RectTransform m_RectTransform;
        [System.NonSerialized] Rect m_ClipRect;
        [System.NonSerialized] bool m_ClipRectValid;
        static readonly Vector3[] s_Corners = new Vector3[4];

        public RectTransform rectTransform
        {
            get
            {
                if (ReferenceEquals(m_RectTransform, null))
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        // The rectangle over the four corners in the space of the nearest canvas (world space
        // without one).
        public Rect canvasRect
        {
            get
            {
                rectTransform.GetWorldCorners(s_Corners);
                Canvas canvas = GetComponentInParent<Canvas>();
                float xMin = float.PositiveInfinity, yMin = float.PositiveInfinity;
                float xMax = float.NegativeInfinity, yMax = float.NegativeInfinity;
                for (int i = 0; i < 4; i++)
                {
                    Vector3 corner = canvas != null ? canvas.transform.InverseTransformPoint(s_Corners[i]) : s_Corners[i];
                    xMin = Mathf.Min(xMin, corner.x);
                    yMin = Mathf.Min(yMin, corner.y);
                    xMax = Mathf.Max(xMax, corner.x);
                    yMax = Mathf.Max(yMax, corner.y);
                }
                return new Rect(xMin, yMin, xMax - xMin, yMax - yMin);
            }
        }

        public Rect clipRect { get { return m_ClipRect; } }
        public bool clipRectValid { get { return m_ClipRectValid; } }

        protected override void OnEnable()
        {
            base.OnEnable();
            ClipProviderRegistry.RegisterClipProvider(this);
        }

        protected override void OnDisable()
        {
            ClipProviderRegistry.UnregisterClipProvider(this);
            base.OnDisable();
        }

        public virtual void ApplyClipping()
        {
            List<RectMask2D> masks = ListPool<RectMask2D>.Get();
            try
            {
                GetComponentsInParent(false, masks);
                for (int i = masks.Count - 1; i >= 0; --i)
                {
                    if (!masks[i].IsLive())
                        masks.RemoveAt(i);
                }
                m_ClipRect = ClipRectUtility.FindCommonClipRect(masks, out m_ClipRectValid);
            }
            finally
            {
                ListPool<RectMask2D>.Release(masks);
            }
        }
    }
}
