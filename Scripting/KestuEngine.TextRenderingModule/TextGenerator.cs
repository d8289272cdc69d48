using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Lays a string out with a font into vertices, characters and lines. The layout runs natively;
    // this side skips it while text and settings stay the same, and fetches each result list at
    // most once per layout. Native code reads the handle at byte 16.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        string m_LastString;
        TextGenerationSettings m_LastSettings;
        bool m_HasGenerated;
        TextGenerationError m_LastValid;
        readonly List<UIVertex> m_Verts;
        readonly List<UICharInfo> m_Characters;
        readonly List<UILineInfo> m_Lines;
        bool m_CachedVerts;
        bool m_CachedCharacters;
        bool m_CachedLines;

        internal const string SizeOrStyleWarning = "Font size and style overrides need a dynamic font; '{0}' is not dynamic, so they are left out.";
        internal const string BestFitWarning = "Best fit needs a dynamic font; '{0}' is not dynamic, so it is left out.";
        internal const string SizeError = "The font {0} is not dynamic and cannot be drawn at another size.";
        internal const string StyleError = "The font {0} is not dynamic and cannot be drawn in another style.";

        public TextGenerator() : this(50)
        {
        }

        // The lists first: a capacity they refuse leaves no native generator behind.
        public TextGenerator(int initialCapacity)
        {
            m_Verts = new List<UIVertex>(checked((initialCapacity + 1) * 4));
            m_Characters = new List<UICharInfo>(initialCapacity + 1);
            m_Lines = new List<UILineInfo>(20);
            m_Ptr = Internal_Create();
        }

        // On the finaliser thread the native side defers the release to the main thread.
        ~TextGenerator()
        {
            Dispose();
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Internal_Destroy(m_Ptr);
                m_Ptr = IntPtr.Zero;
            }
        }

        public int characterCountVisible { get { return characterCount - 1; } }

        public Rect rectExtents { get { Rect value; get_rectExtents_Injected(out value); return value; } }

        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public IList<UIVertex> verts
        {
            get
            {
                if (!m_CachedVerts)
                {
                    GetVertices(m_Verts);
                    m_CachedVerts = true;
                }
                return m_Verts;
            }
        }

        public IList<UICharInfo> characters
        {
            get
            {
                if (!m_CachedCharacters)
                {
                    GetCharacters(m_Characters);
                    m_CachedCharacters = true;
                }
                return m_Characters;
            }
        }

        public IList<UILineInfo> lines
        {
            get
            {
                if (!m_CachedLines)
                {
                    GetLines(m_Lines);
                    m_CachedLines = true;
                }
                return m_Lines;
            }
        }

        // The next populate lays out again even with the same text and settings.
        public void Invalidate()
        {
            m_HasGenerated = false;
        }

        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }
        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }

        public float GetPreferredWidth(string str, TextGenerationSettings settings)
        {
            settings.horizontalOverflow = 1;
            settings.verticalOverflow = 1;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.width;
        }

        public float GetPreferredHeight(string str, TextGenerationSettings settings)
        {
            settings.verticalOverflow = 1;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.height;
        }

        // Logs the native generator's complaints with the context object; a missing font is not one.
        public bool PopulateWithErrors(string str, TextGenerationSettings settings, GameObject context)
        {
            TextGenerationError error = PopulateWithError(str, settings);
            if (error == TextGenerationError.None)
                return true;
            if ((error & TextGenerationError.CustomSizeOnNonDynamicFont) != 0)
                Debug.LogErrorFormat(context, SizeError, settings.font);
            if ((error & TextGenerationError.CustomStyleOnNonDynamicFont) != 0)
                Debug.LogErrorFormat(context, StyleError, settings.font);
            return false;
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            return PopulateWithError(str, settings) == TextGenerationError.None;
        }

        public TextGenerationError PopulateWithError(string str, TextGenerationSettings settings)
        {
            if (m_HasGenerated && str == m_LastString && settings.Equals(m_LastSettings))
                return m_LastValid;
            m_LastValid = PopulateAlways(str, settings);
            return m_LastValid;
        }

        internal TextGenerationError PopulateAlways(string str, TextGenerationSettings settings)
        {
            m_LastString = str;
            m_HasGenerated = true;
            m_CachedVerts = false;
            m_CachedCharacters = false;
            m_CachedLines = false;
            m_LastSettings = settings;
            TextGenerationSettings validated = ValidatedSettings(settings);
            TextGenerationError error;
            Populate_Internal(str, validated.font, validated.color, validated.fontSize, validated.scaleFactor, validated.lineSpacing,
                validated.fontStyle, validated.richText, validated.bestFit, validated.bestFitMinSize, validated.bestFitMaxSize,
                validated.verticalOverflow, validated.horizontalOverflow, validated.updateBounds, validated.textAnchor, validated.extents,
                validated.pivot, validated.generatorFlag1, validated.generatorFlag2, out error);
            m_LastValid = error;
            return error;
        }

        // A static font keeps its own size and style and cannot best-fit: those requests are
        // dropped, with a warning when there is a font to name.
        internal TextGenerationSettings ValidatedSettings(TextGenerationSettings settings)
        {
            bool live = settings.font != null;
            if (live && settings.font.dynamic)
                return settings;
            if (settings.fontSize != 0 || settings.fontStyle != FontStyle.Normal)
            {
                if (live)
                    Debug.LogWarningFormat(settings.font, SizeOrStyleWarning, settings.font.name);
                settings.fontSize = 0;
                settings.fontStyle = FontStyle.Normal;
            }
            if (settings.bestFit)
            {
                if (live)
                    Debug.LogWarningFormat(settings.font, BestFitWarning, settings.font.name);
                settings.bestFit = false;
            }
            return settings;
        }

        internal bool Populate_Internal(string str, Font font, Color color, int fontSize, float scaleFactor, float lineSpacing, FontStyle style,
            bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverflow,
            int horizontalOverflow, bool generateOutOfBounds, TextAnchor anchor, Vector2 extents, Vector2 pivot, bool generatorFlag1,
            bool generatorFlag2, out TextGenerationError error)
        {
            if (font == null)
            {
                error = TextGenerationError.NoFont;
                return false;
            }
            uint nativeError;
            bool populated = Populate_Internal_Injected(str, font, ref color, fontSize, scaleFactor, lineSpacing, style, richText,
                resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverflow, horizontalOverflow, generateOutOfBounds,
                anchor, extents.x, extents.y, pivot.x, pivot.y, generatorFlag1, generatorFlag2, out nativeError);
            error = (TextGenerationError)nativeError;
            return populated;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Internal_Create();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Populate_Internal_Injected(string str, Font font, ref Color color, int fontSize, float scaleFactor, float lineSpacing,
            FontStyle style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverflow,
            int horizontalOverflow, bool generateOutOfBounds, TextAnchor anchor, float extentsX, float extentsY, float pivotX, float pivotY,
            bool generatorFlag1, bool generatorFlag2, out uint error);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_rectExtents_Injected(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinesInternal(object lines);
    }
}
