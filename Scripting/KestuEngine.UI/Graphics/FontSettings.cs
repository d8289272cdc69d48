using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The typographic settings of a canvas text, stored with it. Plain accessors: the text
    // notices its own changes.
    [Serializable]
    public class FontSettings : ISerializationCallbackReceiver
    {
        [FormerlySerializedAs("font")]
        [SerializeField] Font m_Font;
        [FormerlySerializedAs("fontSize")]
        [SerializeField] int m_FontSize;
        [FormerlySerializedAs("fontStyle")]
        [SerializeField] FontStyle m_FontStyle;
        [SerializeField] bool m_BestFit;
        [SerializeField] int m_MinSize;
        [SerializeField] int m_MaxSize;
        [FormerlySerializedAs("alignment")]
        [SerializeField] TextAnchor m_Alignment;
        [SerializeField] bool m_AlignByGeometry;
        [FormerlySerializedAs("richText")]
        [SerializeField] bool m_RichText;
        [SerializeField] int m_HorizontalOverflow;
        [SerializeField] int m_VerticalOverflow;
        [SerializeField] float m_LineSpacing;

        const int kMaxFontSize = 300;

        // Size 14 (best fit between 10 and 40), upper left, rich text, wrapping and truncating,
        // single line spacing.
        public static FontSettings DefaultFontSettings()
        {
            return new FontSettings
            {
                m_FontSize = 14,
                m_LineSpacing = 1f,
                m_FontStyle = FontStyle.Normal,
                m_BestFit = false,
                m_MinSize = 10,
                m_MaxSize = 40,
                m_Alignment = TextAnchor.UpperLeft,
                m_HorizontalOverflow = 0,
                m_VerticalOverflow = 0,
                m_RichText = true,
                m_AlignByGeometry = false,
            };
        }

        public Font font { get { return m_Font; } set { m_Font = value; } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; } }
        public FontStyle fontStyle { get { return m_FontStyle; } set { m_FontStyle = value; } }
        public bool bestFit { get { return m_BestFit; } set { m_BestFit = value; } }
        public int minSize { get { return m_MinSize; } set { m_MinSize = value; } }
        public int maxSize { get { return m_MaxSize; } set { m_MaxSize = value; } }
        public TextAnchor alignment { get { return m_Alignment; } set { m_Alignment = value; } }
        public bool alignByGeometry { get { return m_AlignByGeometry; } set { m_AlignByGeometry = value; } }
        public bool richText { get { return m_RichText; } set { m_RichText = value; } }
        public int horizontalOverflow { get { return m_HorizontalOverflow; } set { m_HorizontalOverflow = value; } }
        public int verticalOverflow { get { return m_VerticalOverflow; } set { m_VerticalOverflow = value; } }
        public float lineSpacing { get { return m_LineSpacing; } set { m_LineSpacing = value; } }

        void ISerializationCallbackReceiver.OnBeforeSerialize()
        {
        }

        // Stored sizes are repaired: the size within 0 to 300, the best-fit bounds around it.
        void ISerializationCallbackReceiver.OnAfterDeserialize()
        {
            m_FontSize = Clamp(m_FontSize, 0, kMaxFontSize);
            m_MinSize = Clamp(m_MinSize, 0, m_FontSize);
            m_MaxSize = Clamp(m_MaxSize, m_FontSize, kMaxFontSize);
        }

        static int Clamp(int value, int low, int high)
        {
            if (value < low)
                return low;
            if (value > high)
                return high;
            return value;
        }
    }

    // For every font, the canvas texts that use it: a rebuilt font texture moves the glyphs
    // already there, so exactly those texts refresh. Listens to the font event only while it
    // tracks a text. Main thread only.
    public static class FontRebuildTracker
    {
        static readonly Dictionary<Font, IndexedSet<Text>> s_Tracked = new Dictionary<Font, IndexedSet<Text>>();
        static readonly Action<Font> s_Callback = OnFontTextureRebuilt;

        public static void StartTracking(Text text)
        {
            Font font = text.font;
            if (font == null)
                return;
            IndexedSet<Text> texts;
            if (!s_Tracked.TryGetValue(font, out texts))
            {
                if (s_Tracked.Count == 0)
                    Font.textureRebuilt += s_Callback;
                texts = new IndexedSet<Text>();
                s_Tracked.Add(font, texts);
            }
            texts.AddUnique(text);
        }

        public static void StopTracking(Text text)
        {
            Font font = text.font;
            if (font == null)
                return;
            IndexedSet<Text> texts;
            if (!s_Tracked.TryGetValue(font, out texts))
                return;
            texts.Remove(text);
            if (texts.Count > 0)
                return;
            s_Tracked.Remove(font);
            if (s_Tracked.Count == 0)
                Font.textureRebuilt -= s_Callback;
        }

        // How many texts of the font are tracked.
        public static int TrackedCount(Font font)
        {
            IndexedSet<Text> texts;
            return font != null && s_Tracked.TryGetValue(font, out texts) ? texts.Count : 0;
        }

        static void OnFontTextureRebuilt(Font font)
        {
            IndexedSet<Text> texts;
            if (font == null || !s_Tracked.TryGetValue(font, out texts))
                return;
            for (int i = 0; i < texts.Count; i++)
                texts[i].OnFontAtlasRebuilt();
        }
    }
}
