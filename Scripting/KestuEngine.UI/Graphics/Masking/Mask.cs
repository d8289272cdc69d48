using System;

namespace KestuEngine.UI
{
    // Clips its children to the shape of the graphic on its own game object through the stencil
    // buffer: the graphic draws with a variant that sets this mask's bit, the children test all
    // the bits above them, and a pop draw of the same geometry after the children takes the bit
    // away again. One bit a level: at most eight masks nest.
    [AddComponentMenu("UI/Mask")]
    public class Mask : UIComponentBehaviour, IRaycastLocationFilter, IRenderMaterialModifier
    {
        const int kMaxStencilDepth = 8;

        [NonSerialized] RectTransform m_RectTransform;
        [SerializeField] bool m_ShowMaskGraphic = true;
        [NonSerialized] Graphic m_Graphic;
        [NonSerialized] Material m_MaskMaterial;
        [NonSerialized] Material m_UnmaskMaterial;

        protected Mask()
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

        public Graphic graphic
        {
            get
            {
                if (ReferenceEquals(m_Graphic, null))
                    m_Graphic = GetComponent<Graphic>();
                return m_Graphic;
            }
        }

        // Off: the mask's graphic writes only the stencil, no colour.
        public bool showMaskGraphic
        {
            get { return m_ShowMaskGraphic; }
            set
            {
                if (m_ShowMaskGraphic == value)
                    return;
                m_ShowMaskGraphic = value;
                if (graphic != null)
                    graphic.MarkMaterialDirty();
            }
        }

        public virtual bool IsMasking()
        {
            return IsLive() && graphic != null;
        }

        [Obsolete("Not used any more: a mask tells the graphics below it itself.", true)]
        public virtual void OnNeighbourGraphicToggled()
        {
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

        public virtual Material ModifyRenderMaterial(Material baseMaterial)
        {
            if (!IsMasking())
                return baseMaterial;
            Transform root = MaskHierarchy.FindOutermostSortingCanvas(transform);
            int depth = MaskHierarchy.CountStencilLevels(transform, root);
            if (depth >= kMaxStencilDepth)
            {
                Debug.LogError(string.Format(UITexts.StencilTooDeep, gameObject.name), gameObject);
                return baseMaterial;
            }
            int colourMask = m_ShowMaskGraphic ? StencilValues.ColourAll : StencilValues.ColourNone;
            Material write;
            Material clear;
            if (depth == 0)
            {
                write = StencilMaterialCache.Add(baseMaterial, 1, StencilValues.Replace, StencilValues.Always, colourMask, 255, 255);
                StencilMaterialCache.Release(m_MaskMaterial);
                m_MaskMaterial = write;
                clear = StencilMaterialCache.Add(baseMaterial, 1, StencilValues.Zero, StencilValues.Always, StencilValues.ColourNone, 255, 255);
            }
            else
            {
                int bit = 1 << depth;
                write = StencilMaterialCache.Add(baseMaterial, bit | (bit - 1), StencilValues.Replace, StencilValues.Equal, colourMask, bit - 1,
                    bit | (bit - 1));
                StencilMaterialCache.Release(m_MaskMaterial);
                m_MaskMaterial = write;
                graphic.canvasRenderer.hasPopInstruction = true;
                clear = StencilMaterialCache.Add(baseMaterial, bit - 1, StencilValues.Replace, StencilValues.Equal, StencilValues.ColourNone, bit - 1,
                    bit | (bit - 1));
            }
            StencilMaterialCache.Release(m_UnmaskMaterial);
            m_UnmaskMaterial = clear;
            graphic.canvasRenderer.popMaterialCount = 1;
            graphic.canvasRenderer.SetPopMaterial(m_UnmaskMaterial, 0);
            return m_MaskMaterial;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (graphic != null)
            {
                graphic.canvasRenderer.hasPopInstruction = true;
                graphic.MarkMaterialDirty();
            }
            MaskHierarchy.BroadcastStencilChange(this);
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            if (graphic != null)
            {
                graphic.MarkMaterialDirty();
                graphic.canvasRenderer.hasPopInstruction = false;
                graphic.canvasRenderer.popMaterialCount = 0;
            }
            StencilMaterialCache.Release(m_MaskMaterial);
            m_MaskMaterial = null;
            StencilMaterialCache.Release(m_UnmaskMaterial);
            m_UnmaskMaterial = null;
            MaskHierarchy.BroadcastStencilChange(this);
        }
    }
}
