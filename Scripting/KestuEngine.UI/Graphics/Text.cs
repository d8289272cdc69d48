using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // A string in a font on a canvas. One generator lays out for drawing, another measures for
    // the layout; the glyph quads become canvas geometry snapped to pixels, and a rebuilt font
    // texture refreshes the text.
    [AddComponentMenu("UI/Text", 10)]
    public class Text : MaskableCanvasGraphic, ILayoutSizeSource
    {
        [SerializeField] FontSettings m_FontSettings = FontSettings.DefaultFontSettings();
        [TextArea(3, 10)]
        [SerializeField] protected string m_Text = string.Empty;
        [NonSerialized] TextGenerator m_RenderGenerator;
        [NonSerialized] TextGenerator m_LayoutGenerator;
        [NonSerialized] protected bool m_Populating;
        [NonSerialized] bool m_WarnedWithoutFont;
        readonly UIVertex[] m_QuadScratch = new UIVertex[4];

        protected static Material s_DefaultText = null;

        // The name of the built-in font among the built-in resources.
        public const string BuiltinFontName = "Arial.ttf";

        protected Text()
        {
            useLegacyMeshGeneration = false;
        }

        // Sized from the text on creation.
        public TextGenerator renderGenerator
        {
            get
            {
                if (m_RenderGenerator == null)
                    m_RenderGenerator = !string.IsNullOrEmpty(m_Text) ? new TextGenerator(m_Text.Length) : new TextGenerator();
                return m_RenderGenerator;
            }
        }

        public TextGenerator layoutGenerator
        {
            get
            {
                if (m_LayoutGenerator == null)
                    m_LayoutGenerator = new TextGenerator();
                return m_LayoutGenerator;
            }
        }

        // The font's texture, else the material's, else the graphic's own.
        public override Texture mainTexture
        {
            get
            {
                Font current = font;
                if (current != null && current.material != null && current.material.mainTexture != null)
                    return current.material.mainTexture;
                if (m_Material != null)
                    return m_Material.mainTexture;
                return base.mainTexture;
            }
        }

        public Font font
        {
            get { return m_FontSettings.font; }
            set
            {
                if (m_FontSettings.font == value)
                    return;
                FontRebuildTracker.StopTracking(this);
                m_FontSettings.font = value;
                FontRebuildTracker.StartTracking(this);
                MarkGeometryDirty();
                MarkLayoutDirty();
                MarkMaterialDirty();
            }
        }

        public virtual string text
        {
            get { return m_Text; }
            set
            {
                if (string.IsNullOrEmpty(value))
                {
                    if (string.IsNullOrEmpty(m_Text))
                        return;
                    m_Text = string.Empty;
                    MarkGeometryDirty();
                }
                else if (m_Text != value)
                {
                    m_Text = value;
                    MarkGeometryDirty();
                    MarkLayoutDirty();
                }
            }
        }

        void SettingChanged()
        {
            MarkGeometryDirty();
            MarkLayoutDirty();
        }

        public bool richText
        {
            get { return m_FontSettings.richText; }
            set { if (m_FontSettings.richText != value) { m_FontSettings.richText = value; SettingChanged(); } }
        }

        public bool fitToRect
        {
            get { return m_FontSettings.bestFit; }
            set { if (m_FontSettings.bestFit != value) { m_FontSettings.bestFit = value; SettingChanged(); } }
        }

        public int fitMinSize
        {
            get { return m_FontSettings.minSize; }
            set { if (m_FontSettings.minSize != value) { m_FontSettings.minSize = value; SettingChanged(); } }
        }

        public int fitMaxSize
        {
            get { return m_FontSettings.maxSize; }
            set { if (m_FontSettings.maxSize != value) { m_FontSettings.maxSize = value; SettingChanged(); } }
        }

        public TextAnchor alignment
        {
            get { return m_FontSettings.alignment; }
            set { if (m_FontSettings.alignment != value) { m_FontSettings.alignment = value; SettingChanged(); } }
        }

        // Moves glyphs only: no layout depends on it.
        public bool alignToGlyphBounds
        {
            get { return m_FontSettings.alignByGeometry; }
            set { if (m_FontSettings.alignByGeometry != value) { m_FontSettings.alignByGeometry = value; MarkGeometryDirty(); } }
        }

        public int fontSize
        {
            get { return m_FontSettings.fontSize; }
            set { if (m_FontSettings.fontSize != value) { m_FontSettings.fontSize = value; SettingChanged(); } }
        }

        // 0 wraps at the rectangle's width, 1 overflows it.
        public int horizontalWrap
        {
            get { return m_FontSettings.horizontalOverflow; }
            set { if (m_FontSettings.horizontalOverflow != value) { m_FontSettings.horizontalOverflow = value; SettingChanged(); } }
        }

        // 0 truncates at the rectangle's height, 1 overflows it.
        public int verticalClip
        {
            get { return m_FontSettings.verticalOverflow; }
            set { if (m_FontSettings.verticalOverflow != value) { m_FontSettings.verticalOverflow = value; SettingChanged(); } }
        }

        public float lineGap
        {
            get { return m_FontSettings.lineSpacing; }
            set { if (m_FontSettings.lineSpacing != value) { m_FontSettings.lineSpacing = value; SettingChanged(); } }
        }

        public FontStyle fontStyle
        {
            get { return m_FontSettings.fontStyle; }
            set { if (m_FontSettings.fontStyle != value) { m_FontSettings.fontStyle = value; SettingChanged(); } }
        }

        // Generator units per canvas unit: the canvas's scale for a dynamic font (or none), the
        // font's own size over the text's for a static one.
        public float pixelDensity
        {
            get
            {
                if (canvas == null)
                    return 1f;
                Font current = font;
                if (current == null || current.dynamic)
                    return canvas.scaleFactor;
                if (m_FontSettings.fontSize <= 0 || current.fontSize <= 0)
                    return 1f;
                return current.fontSize / (float)m_FontSettings.fontSize;
            }
        }

        public TextGenerationSettings BuildGenerationSettings(Vector2 extents)
        {
            return BuildGenerationSettings(extents, pixelDensity);
        }

        TextGenerationSettings BuildGenerationSettings(Vector2 extents, float density)
        {
            var settings = new TextGenerationSettings();
            settings.extents = extents;
            Font current = font;
            if (current != null && current.dynamic)
            {
                settings.fontSize = m_FontSettings.fontSize;
                settings.bestFitMinSize = m_FontSettings.minSize;
                settings.bestFitMaxSize = m_FontSettings.maxSize;
            }
            settings.textAnchor = m_FontSettings.alignment;
            settings.generatorFlag2 = m_FontSettings.alignByGeometry;
            settings.scaleFactor = density;
            settings.color = color;
            settings.font = current;
            settings.pivot = rectTransform.pivot;
            settings.richText = m_FontSettings.richText;
            settings.lineSpacing = m_FontSettings.lineSpacing;
            settings.fontStyle = m_FontSettings.fontStyle;
            settings.bestFit = m_FontSettings.bestFit;
            settings.updateBounds = false;
            settings.horizontalOverflow = m_FontSettings.horizontalOverflow;
            settings.verticalOverflow = m_FontSettings.verticalOverflow;
            settings.generatorFlag1 = false;
            return settings;
        }

        // Where in the rectangle an anchor places the text, as a pivot.
        public static Vector2 AnchorPivotOf(TextAnchor anchor)
        {
            switch (anchor)
            {
                case TextAnchor.UpperLeft: return new Vector2(0f, 1f);
                case TextAnchor.UpperCenter: return new Vector2(0.5f, 1f);
                case TextAnchor.UpperRight: return new Vector2(1f, 1f);
                case TextAnchor.MiddleLeft: return new Vector2(0f, 0.5f);
                case TextAnchor.MiddleCenter: return new Vector2(0.5f, 0.5f);
                case TextAnchor.MiddleRight: return new Vector2(1f, 0.5f);
                case TextAnchor.LowerLeft: return new Vector2(0f, 0f);
                case TextAnchor.LowerCenter: return new Vector2(0.5f, 0f);
                case TextAnchor.LowerRight: return new Vector2(1f, 0f);
                default: return Vector2.zero;
            }
        }

        public void UseBuiltinFont()
        {
            font = Resources.GetBuiltinResource<Font>(BuiltinFontName);
        }

        // No font: the previous geometry stays, and a text that has something to show says so once.
        protected override void RebuildGeometry()
        {
            if (font == null)
            {
                if (!m_WarnedWithoutFont && !string.IsNullOrEmpty(m_Text))
                {
                    m_WarnedWithoutFont = true;
                    Debug.LogWarning("Text '" + name + "' has no font and draws nothing: give its \"m_FontSettings\" an \"m_Font\" ({\"asset\": \"" +
                        BuiltinFontName + "\"} is the built-in one) or call UseBuiltinFont().", this);
                }
                return;
            }
            base.RebuildGeometry();
        }

        // The generator's glyph quads in canvas units, moved as one so that the first glyph's
        // corner lands on a pixel.
        protected override void OnPopulateMesh(VertexHelper vh)
        {
            if (font == null)
                return;
            m_Populating = true;
            try
            {
                Vector2 extents = rectTransform.rect.size;
                float density = pixelDensity;
                TextGenerationSettings settings = BuildGenerationSettings(extents, density);
                renderGenerator.PopulateWithErrors(text, settings, gameObject);
                IList<UIVertex> verts = renderGenerator.verts;
                float unitsPerPixel = 1f / density;
                int count = verts.Count;
                if (count <= 0)
                {
                    vh.EmptyLists();
                    return;
                }
                Vector2 first = new Vector2(verts[0].position.x, verts[0].position.y) * unitsPerPixel;
                Vector2 offset = PixelSnapPoint(first) - first;
                vh.EmptyLists();
                bool moved = offset != Vector2.zero;
                for (int i = 0; i < count; ++i)
                {
                    int corner = i & 3;
                    m_QuadScratch[corner] = verts[i];
                    m_QuadScratch[corner].position *= unitsPerPixel;
                    if (moved)
                    {
                        m_QuadScratch[corner].position.x += offset.x;
                        m_QuadScratch[corner].position.y += offset.y;
                    }
                    if (corner == 3)
                        vh.AppendQuad(m_QuadScratch);
                }
            }
            finally
            {
                m_Populating = false;
            }
        }

        // Called by the font tracker after the font's texture was rebuilt: inside the rebuild
        // passes the geometry follows at once, otherwise at the next pass.
        public void OnFontAtlasRebuilt()
        {
            if (this == null || m_Populating)
                return;
            renderGenerator.Invalidate();
            if (!IsLive())
                return;
            if (CanvasRebuildRegistry.IsRebuildingGraphics() || CanvasRebuildRegistry.IsRebuildingLayout())
                RebuildGeometry();
            else
                MarkAllDirty();
        }

        // Layout sizes: only the preferred ones have an opinion.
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
                TextGenerationSettings settings = BuildGenerationSettings(Vector2.zero);
                return layoutGenerator.GetPreferredWidth(m_Text, settings) / pixelDensity;
            }
        }

        public virtual float PreferredHeight
        {
            get
            {
                TextGenerationSettings settings = BuildGenerationSettings(new Vector2(GetPixelSnappedRect().size.x, 0f));
                return layoutGenerator.GetPreferredHeight(m_Text, settings) / pixelDensity;
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            renderGenerator.Invalidate();
            FontRebuildTracker.StartTracking(this);
        }

        protected override void OnDisable()
        {
            FontRebuildTracker.StopTracking(this);
            base.OnDisable();
        }
    }
}
