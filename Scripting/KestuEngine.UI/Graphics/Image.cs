using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The canvas graphic that shows a sprite: plainly, nine-sliced, tiled or partly filled. It
    // can ignore raycasts on transparent pixels, and an image whose sprite waits for its atlas
    // rebuilds once the atlas is registered.
    [AddComponentMenu("UI/Image")]
    public partial class Image : MaskableCanvasGraphic, IRaycastLocationFilter, ISerializationCallbackReceiver, ILayoutSizeSource
    {
        public enum ImageType
        {
            Simple = 0,
            Sliced = 1,
            Tiled = 2,
            Filled = 3,
        }

        public enum FillMethod
        {
            FillHorizontal = 0,
            FillVertical = 1,
            Radial90 = 2,
            Radial180 = 3,
            Radial360 = 4,
        }

        static Material s_ETC1DefaultUI = null;
        static readonly Vector2[] s_VertScratch = new Vector2[4];
        static readonly Vector2[] s_UVScratch = new Vector2[4];
        static readonly Vector3[] s_Xy = new Vector3[4];
        static readonly Vector3[] s_Uv = new Vector3[4];
        static readonly List<Image> m_TrackedTexturelessImages = new List<Image>();
        static bool s_Initialized;

        [FormerlySerializedAs("m_Frame")]
        [SerializeField] Sprite m_Sprite;
        [NonSerialized] Sprite m_OverrideSprite;
        [SerializeField] ImageType m_Type = ImageType.Simple;
        [SerializeField] bool m_PreserveAspect = false;
        [SerializeField] bool m_FillCenter = true;
        [SerializeField] FillMethod m_FillMethod = FillMethod.Radial360;
        [Range(0, 1)]
        [SerializeField] float m_FillAmount = 1f;
        [SerializeField] bool m_FillClockwise = true;
        [SerializeField] int m_FillOrigin = 0;
        float m_AlphaHitTestMinimumThreshold = 0f;
        bool m_Tracked = false;
        [SerializeField] bool m_UseSpriteMesh = false;

        protected Image()
        {
            useLegacyMeshGeneration = false;
        }

        public Sprite sprite
        {
            get { return m_Sprite; }
            set
            {
                if (m_Sprite == value)
                    return;
                m_Sprite = value;
                MarkAllDirty();
                TrackChangedSprite();
            }
        }

        // The getter answers the sprite shown.
        public Sprite overrideSprite
        {
            get { return activeSprite; }
            set
            {
                if (m_OverrideSprite == value)
                    return;
                m_OverrideSprite = value;
                MarkAllDirty();
                TrackChangedSprite();
            }
        }

        Sprite activeSprite { get { return m_OverrideSprite != null ? m_OverrideSprite : m_Sprite; } }

        public ImageType type
        {
            get { return m_Type; }
            set { if (m_Type != value) { m_Type = value; MarkGeometryDirty(); } }
        }

        public bool preserveAspect
        {
            get { return m_PreserveAspect; }
            set { if (m_PreserveAspect != value) { m_PreserveAspect = value; MarkGeometryDirty(); } }
        }

        public bool fillCenter
        {
            get { return m_FillCenter; }
            set { if (m_FillCenter != value) { m_FillCenter = value; MarkGeometryDirty(); } }
        }

        // A new method starts from origin 0.
        public FillMethod fillMethod
        {
            get { return m_FillMethod; }
            set
            {
                if (m_FillMethod == value)
                    return;
                m_FillMethod = value;
                MarkGeometryDirty();
                m_FillOrigin = 0;
            }
        }

        public float fillAmount
        {
            get { return m_FillAmount; }
            set
            {
                float clamped = Mathf.Clamp01(value);
                if (m_FillAmount == clamped)
                    return;
                m_FillAmount = clamped;
                MarkGeometryDirty();
            }
        }

        public bool fillClockwise
        {
            get { return m_FillClockwise; }
            set { if (m_FillClockwise != value) { m_FillClockwise = value; MarkGeometryDirty(); } }
        }

        // Stored as given: only loading repairs an origin out of range.
        public int fillOrigin
        {
            get { return m_FillOrigin; }
            set { if (m_FillOrigin != value) { m_FillOrigin = value; MarkGeometryDirty(); } }
        }

        public bool useSpriteMesh
        {
            get { return m_UseSpriteMesh; }
            set { if (m_UseSpriteMesh != value) { m_UseSpriteMesh = value; MarkGeometryDirty(); } }
        }

        public float alphaHitTestMinimumThreshold
        {
            get { return m_AlphaHitTestMinimumThreshold; }
            set { m_AlphaHitTestMinimumThreshold = value; }
        }

        [Obsolete("eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (KestuUpgradable) -> alphaHitTestMinimumThreshold")]
        public float eventAlphaThreshold
        {
            get { return 1f - m_AlphaHitTestMinimumThreshold; }
            set { m_AlphaHitTestMinimumThreshold = 1f - value; }
        }

        public static Material defaultETC1GraphicMaterial
        {
            get
            {
                if (s_ETC1DefaultUI == null)
                    s_ETC1DefaultUI = Canvas.GetETC1SupportedCanvasMaterial();
                return s_ETC1DefaultUI;
            }
        }

        public override Texture mainTexture
        {
            get
            {
                Sprite shown = activeSprite;
                if (shown == null)
                {
                    if (material != null && material.mainTexture != null)
                        return material.mainTexture;
                    return s_WhiteTexture;
                }
                return shown.texture;
            }
        }

        public override Material material
        {
            get
            {
                if (m_Material != null)
                    return m_Material;
                Sprite shown = activeSprite;
                if (shown != null && shown.associatedAlphaSplitTexture != null)
                    return defaultETC1GraphicMaterial;
                return defaultMaterial;
            }
            set { base.material = value; }
        }

        public bool hasBorder
        {
            get
            {
                Sprite shown = activeSprite;
                return shown != null && shown.border.sqrMagnitude > 0f;
            }
        }

        public float pixelsPerUnit
        {
            get
            {
                Sprite shown = activeSprite;
                float spritePixelsPerUnit = shown != null ? shown.pixelsPerUnit : 100f;
                Canvas current = canvas;
                float referencePixelsPerUnit = current != null ? current.referencePixelsPerUnit : 100f;
                return spritePixelsPerUnit / referencePixelsPerUnit;
            }
        }

        // The sizes the layout system asks of a layout source.
        public virtual void CalculateHorizontalInput() {}
        public virtual void CalculateVerticalInput() {}
        public virtual float MinimumWidth { get { return 0f; } }
        public virtual float MinimumHeight { get { return 0f; } }
        public virtual float FlexibleWidth { get { return -1f; } }
        public virtual float FlexibleHeight { get { return -1f; } }
        public virtual int LayoutPriority { get { return 0; } }

        public virtual float PreferredWidth
        {
            get
            {
                Sprite shown = activeSprite;
                if (shown == null)
                    return 0f;
                if (m_Type == ImageType.Sliced || m_Type == ImageType.Tiled)
                    return SpriteDataUtility.GetMinSize(shown).x / pixelsPerUnit;
                return shown.rect.size.x / pixelsPerUnit;
            }
        }

        public virtual float PreferredHeight
        {
            get
            {
                Sprite shown = activeSprite;
                if (shown == null)
                    return 0f;
                if (m_Type == ImageType.Sliced || m_Type == ImageType.Tiled)
                    return SpriteDataUtility.GetMinSize(shown).y / pixelsPerUnit;
                return shown.rect.size.y / pixelsPerUnit;
            }
        }

        public virtual void OnBeforeSerialize()
        {
        }

        public virtual void OnAfterDeserialize()
        {
            RepairFillSettings();
        }

        void RepairFillSettings()
        {
            bool linear = m_FillMethod == FillMethod.FillHorizontal || m_FillMethod == FillMethod.FillVertical;
            if (m_FillOrigin < 0 || (linear && m_FillOrigin > 1) || m_FillOrigin > 3)
                m_FillOrigin = 0;
            m_FillAmount = Mathf.Clamp01(m_FillAmount);
        }

        protected override void ApplyMaterial()
        {
            base.ApplyMaterial();
            if (!IsLive())
                return;
            Sprite shown = activeSprite;
            if (shown == null)
            {
                canvasRenderer.SetAlphaTexture(null);
                return;
            }
            Texture2D alphaTexture = shown.associatedAlphaSplitTexture;
            if (alphaTexture != null)
                canvasRenderer.SetAlphaTexture(alphaTexture);
        }

        protected override void OnPopulateMesh(VertexHelper toFill)
        {
            if (activeSprite == null)
            {
                base.OnPopulateMesh(toFill);
                return;
            }
            switch (m_Type)
            {
                case ImageType.Simple:
                    if (m_UseSpriteMesh)
                        BuildSpriteMesh(toFill, m_PreserveAspect);
                    else
                        BuildSimpleQuad(toFill, m_PreserveAspect);
                    break;
                case ImageType.Sliced:
                    BuildSlicedMesh(toFill);
                    break;
                case ImageType.Tiled:
                    BuildTiledMesh(toFill);
                    break;
                case ImageType.Filled:
                    BuildFilledMesh(toFill, m_PreserveAspect);
                    break;
            }
        }

        public override void ApplyNativeSize()
        {
            Sprite shown = activeSprite;
            if (shown == null)
                return;
            float width = shown.rect.width / pixelsPerUnit;
            float height = shown.rect.height / pixelsPerUnit;
            rectTransform.anchorMax = rectTransform.anchorMin;
            rectTransform.sizeDelta = new Vector2(width, height);
            MarkAllDirty();
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            TrackSprite();
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            if (m_Tracked)
                UntrackImage(this);
        }

        // The alpha hit test: whether the sprite's pixel under the point is opaque enough.
        public virtual bool AcceptsScreenPoint(Vector2 screenPoint, Camera eventCamera)
        {
            float threshold = m_AlphaHitTestMinimumThreshold;
            if (threshold <= 0f)
                return true;
            if (threshold > 1f)
                return false;
            Sprite shown = activeSprite;
            if (shown == null)
                return true;
            Vector2 local;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera, out local))
                return false;
            Rect rect = GetPixelSnappedRect();
            local.x += rectTransform.pivot.x * rect.width;
            local.y += rectTransform.pivot.y * rect.height;
            local = MapToSpriteCoordinate(local, rect);
            Rect textureRect = shown.textureRect;
            Texture2D texture = shown.texture;
            if (texture == null)
                return true;
            float u = Mathf.Lerp(textureRect.x, textureRect.xMax, local.x / textureRect.width) / texture.width;
            float v = Mathf.Lerp(textureRect.y, textureRect.yMax, local.y / textureRect.height) / texture.height;
            try
            {
                return texture.GetPixelBilinear(u, v).a >= threshold;
            }
            catch (KestuException e)
            {
                Debug.LogError(string.Format(UITexts.ImageUnreadableTexture, e.Message), this);
                return true;
            }
        }

        Vector2 MapToSpriteCoordinate(Vector2 local, Rect rect)
        {
            Rect spriteRect = activeSprite.rect;
            if (m_Type == ImageType.Simple || m_Type == ImageType.Filled)
                return new Vector2(local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height);
            Vector4 border = activeSprite.border;
            Vector4 adjusted = AdjustBorders(border / pixelsPerUnit, rect);
            for (int i = 0; i < 2; i++)
            {
                if (local[i] <= adjusted[i])
                    continue;
                if (rect.size[i] - local[i] <= adjusted[i + 2])
                {
                    local[i] -= rect.size[i] - spriteRect.size[i];
                    continue;
                }
                if (m_Type == ImageType.Sliced)
                {
                    float f = Mathf.InverseLerp(adjusted[i], rect.size[i] - adjusted[i + 2], local[i]);
                    local[i] = Mathf.Lerp(border[i], spriteRect.size[i] - border[i + 2], f);
                }
                else
                {
                    local[i] = Mathf.Repeat(local[i] - adjusted[i], spriteRect.size[i] - border[i] - border[i + 2]) + border[i];
                }
            }
            return local;
        }

        // Images whose sprite has no texture yet wait for an atlas that can bind it. An image is
        // listed once, and only while enabled (OnEnable lists one whose sprite changed while it
        // was disabled), so that every destroyed image has left the list through OnDisable: the
        // list lives for the process.
        void TrackSprite()
        {
            Sprite shown = activeSprite;
            if (shown != null && shown.texture == null)
            {
                if (!m_TrackedTexturelessImages.Contains(this))
                    TrackImage(this);
                m_Tracked = true;
            }
        }

        void TrackChangedSprite()
        {
            if (isActiveAndEnabled)
                TrackSprite();
        }

        static void RebindTrackedImages(KestuEngine.Z2I.SpriteAtlas spriteAtlas)
        {
            for (int i = m_TrackedTexturelessImages.Count - 1; i >= 0; i--)
            {
                Image image = m_TrackedTexturelessImages[i];
                if (spriteAtlas.CanBindTo(image.activeSprite))
                {
                    image.MarkAllDirty();
                    m_TrackedTexturelessImages.RemoveAt(i);
                }
            }
        }

        static void TrackImage(Image image)
        {
            if (!s_Initialized)
            {
                KestuEngine.Z2I.SpriteAtlasManager.onAtlasRegistered += RebindTrackedImages;
                s_Initialized = true;
            }
            m_TrackedTexturelessImages.Add(image);
        }

        static void UntrackImage(Image image)
        {
            m_TrackedTexturelessImages.Remove(image);
        }
    }
}
