using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // What a control shows: text, an image and a tooltip. The native side reads the three fields
    // by name.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField] string m_Text = string.Empty;
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = string.Empty;

        // The shared temporaries of the single-text controls; cleared at the end of every pass.
        static readonly GUIContent s_Text = new GUIContent();
        static readonly GUIContent s_Image = new GUIContent();
        static readonly GUIContent s_TextImage = new GUIContent();

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}

        public GUIContent(string text)
        {
            m_Text = text;
        }

        public GUIContent(string text, string tooltip)
        {
            m_Text = text;
            m_Tooltip = tooltip;
        }

        public GUIContent(string text, Texture image, string tooltip)
        {
            m_Text = text;
            m_Image = image;
            m_Tooltip = tooltip;
        }

        // A copy of src; a null src is a null-reference error.
        public GUIContent(GUIContent src)
        {
            m_Text = src.m_Text;
            m_Image = src.m_Image;
            m_Tooltip = src.m_Tooltip;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // The one shared content with text and no tooltip, valid until the next call.
        internal static GUIContent Scratch(string text)
        {
            s_Text.m_Text = text;
            s_Text.m_Tooltip = string.Empty;
            return s_Text;
        }

        internal static GUIContent[] Scratch(string[] texts)
        {
            var contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        // The end of every pass.
        internal static void ResetScratch()
        {
            s_Text.m_Text = null;
            s_Text.m_Tooltip = string.Empty;
            s_Image.m_Image = null;
            s_Image.m_Tooltip = string.Empty;
            s_TextImage.m_Text = null;
            s_TextImage.m_Image = null;
        }
    }
}
