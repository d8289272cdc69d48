using System;
using KestuEngine.Events;

namespace KestuEngine.UI
{
    // The graphic that takes part in both kinds of masking: below stencil masks it draws with a
    // stencil-testing variant of its material; below a rectangular mask it registers with the
    // mask, gets its clip rectangle and is culled when it lies wholly outside. Culling changes
    // its canvas renderer's cull state and tells the graphic, which rebuilds what it skipped
    // once it is shown again.
    public abstract class MaskableCanvasGraphic : Graphic, IRenderMaterialModifier, IStencilMaskable, IRectClippable
    {
        [Serializable]
        public class CullStateEvent : KestuEvent<bool>
        {
        }

        [NonSerialized] protected bool m_ShouldRecalculateStencil = true;
        [NonSerialized] protected Material m_MaskMaterial;
        [NonSerialized] RectMask2D m_ParentMask;
        [SerializeField] bool m_Maskable = true;
        [SerializeField] CullStateEvent m_OnCullStateChanged = new CullStateEvent();
        [NonSerialized] protected int m_StencilValue;
        readonly Vector3[] m_Corners = new Vector3[4];

        protected MaskableCanvasGraphic()
        {
        }

        public CullStateEvent onCullStateChanged
        {
            get { return m_OnCullStateChanged; }
            set { m_OnCullStateChanged = value; }
        }

        public bool maskable
        {
            get { return m_Maskable; }
            set
            {
                if (value == m_Maskable)
                    return;
                m_Maskable = value;
                m_ShouldRecalculateStencil = true;
                // A graphic no longer maskable leaves its rect mask, shown and unclipped, at once.
                if (isActiveAndEnabled)
                    RefreshClipOwner();
                MarkMaterialDirty();
            }
        }

        // The number of enabled masks above, as last computed.
        public int stencilDepth { get { return m_StencilValue; } }

        // The rect mask this graphic is registered with, if any.
        public RectMask2D parentClipMask { get { return m_ParentMask; } }

        // Draws only where the stencil holds every bit of the masks above; never writes it. A
        // graphic that is itself a live mask keeps the mask's own variant.
        public virtual Material ModifyRenderMaterial(Material baseMaterial)
        {
            if (m_ShouldRecalculateStencil)
            {
                Transform root = MaskHierarchy.FindOutermostSortingCanvas(transform);
                m_StencilValue = maskable ? MaskHierarchy.CountStencilLevels(transform, root) : 0;
                m_ShouldRecalculateStencil = false;
            }
            Mask mask = GetComponent<Mask>();
            if (m_StencilValue > 0 && (mask == null || !mask.IsLive()))
            {
                int bits = (1 << m_StencilValue) - 1;
                Material variant = StencilMaterialCache.Add(baseMaterial, bits, StencilValues.Keep, StencilValues.Equal, StencilValues.ColourAll,
                    bits, 0);
                StencilMaterialCache.Release(m_MaskMaterial);
                m_MaskMaterial = variant;
                return m_MaskMaterial;
            }
            return baseMaterial;
        }

        // The graphic's rectangle in its root canvas's space. A root canvas scaled to nothing has
        // no such space: the rectangle is then not finite, and culling treats it as overlapping.
        public Rect RectInRootCanvas
        {
            get
            {
                Canvas current = canvas;
                return CanvasRectCalculator.RectInRootSpace(rectTransform, current != null ? current.rootCanvas : null, m_Corners);
            }
        }

        public virtual void ApplyCulling(Rect clipRect, bool validRect)
        {
            bool culled = !validRect || !CanvasRectCalculator.Overlaps(clipRect, RectInRootCanvas);
            SetCulledState(culled);
        }

        protected void SetCulledState(bool culled)
        {
            if (canvasRenderer.cull == culled)
                return;
            canvasRenderer.cull = culled;
            UISystemProfilerApi.AddMarker(UITexts.CullMarker, this);
            m_OnCullStateChanged.Invoke(culled);
            OnCullingChanged();
        }

        public virtual void ApplyClipRect(Rect clipRect, bool validRect)
        {
            if (validRect)
                canvasRenderer.EnableRectClipping(clipRect);
            else
                canvasRenderer.DisableRectClipping();
        }

        public virtual void RecomputeClipParent()
        {
            RefreshClipOwner();
        }

        public virtual void RecalculateStencil()
        {
            StencilMaterialCache.Release(m_MaskMaterial);
            m_MaskMaterial = null;
            m_ShouldRecalculateStencil = true;
            MarkMaterialDirty();
        }

        [Obsolete("Not used any more: masks tell the graphics below them through RecalculateStencil.", true)]
        public virtual void OnParentMaskChanged()
        {
        }

        void RefreshClipOwner()
        {
            RectMask2D newParent = maskable && IsLive() ? MaskHierarchy.NearestRectClipFor(this) : null;
            if (m_ParentMask != null && (newParent != m_ParentMask || !newParent.IsLive()))
            {
                m_ParentMask.UnregisterClipTarget(this);
                SetCulledState(false);
            }
            if (newParent != null && newParent.IsLive())
                newParent.RegisterClipTarget(this);
            m_ParentMask = newParent;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_ShouldRecalculateStencil = true;
            RefreshClipOwner();
            MarkMaterialDirty();
            if (GetComponent<Mask>() != null)
                MaskHierarchy.BroadcastStencilChange(this);
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            m_ShouldRecalculateStencil = true;
            MarkMaterialDirty();
            RefreshClipOwner();
            StencilMaterialCache.Release(m_MaskMaterial);
            m_MaskMaterial = null;
            if (GetComponent<Mask>() != null)
                MaskHierarchy.BroadcastStencilChange(this);
        }

        protected override void OnTransformParentChanged()
        {
            base.OnTransformParentChanged();
            if (!isActiveAndEnabled)
                return;
            m_ShouldRecalculateStencil = true;
            RefreshClipOwner();
            MarkMaterialDirty();
        }

        protected override void OnCanvasHierarchyChanged()
        {
            base.OnCanvasHierarchyChanged();
            if (!isActiveAndEnabled)
                return;
            m_ShouldRecalculateStencil = true;
            RefreshClipOwner();
            MarkMaterialDirty();
        }
    }

    // The stencil and colour-mask codes of the engine's render state.
    public static class StencilValues
    {
        public const int Keep = 0;
        public const int Zero = 1;
        public const int Replace = 2;
        public const int Equal = 3;
        public const int Always = 8;
        public const int ColourNone = 0;
        public const int ColourAll = 15;
    }
}
