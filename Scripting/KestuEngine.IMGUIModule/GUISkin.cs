using System;
using System.Collections;
using System.Collections.Generic;

namespace KestuEngine
{
    // Stored with a skin; nothing in the GUI reads it.
    [Serializable]
    public sealed class GUISkinSettings
    {
        [SerializeField] bool m_DoubleClickSelectsWord = true;
        [SerializeField] bool m_TripleClickSelectsLine = true;
        [SerializeField] Color m_CursorColor = Color.white;
        [SerializeField] float m_CursorFlashSpeed = -1;
        [SerializeField] Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        internal bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } }
        internal bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } }
        internal Color cursorColor { get { return m_CursorColor; } }
        internal float cursorFlashSpeed { get { return m_CursorFlashSpeed; } }
        internal Color selectionColor { get { return m_SelectionColor; } }
    }

    // A font, twenty built-in styles and any number of custom ones, looked up by name with the
    // case ignored.
    [Serializable]
    public sealed class GUISkin : ScriptableObject, IEnumerable
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle styleSlot1;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle styleSlot5;
        [SerializeField] GUIStyle styleSlot6;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle m_horizontalSlider;
        [SerializeField] GUIStyle m_horizontalSliderThumb;
        [SerializeField] GUIStyle styleSlot10;
        [SerializeField] GUIStyle styleSlot11;
        [SerializeField] GUIStyle m_horizontalScrollbar;
        [SerializeField] GUIStyle styleSlot13;
        [SerializeField] GUIStyle styleSlot14;
        [SerializeField] GUIStyle styleSlot15;
        [SerializeField] GUIStyle m_verticalScrollbar;
        [SerializeField] GUIStyle styleSlot17;
        [SerializeField] GUIStyle styleSlot18;
        [SerializeField] GUIStyle styleSlot19;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] GUIStyle[] m_CustomStyles;
        [SerializeField] GUISkinSettings m_Settings = new GUISkinSettings();

        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        static GUIStyle s_Error;
        internal static GUISkin current;
        internal delegate void SkinChangedDelegate();
        internal static SkinChangedDelegate m_SkinChanged;

        public GUISkin()
        {
            m_CustomStyles = new GUIStyle[1];
        }

        internal void OnEnable()
        {
            Apply();
        }

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (current == this)
                    GUIStyle.SetDefaultFont(m_Font);
                Apply();
            }
        }

        public GUIStyle box { get { return styleSlot1; } set { styleSlot1 = value; Apply(); } }
        public GUIStyle button { get { return m_button; } set { m_button = value; Apply(); } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; Apply(); } }
        public GUIStyle label { get { return m_label; } set { m_label = value; Apply(); } }
        public GUIStyle window { get { return m_window; } set { m_window = value; Apply(); } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } set { m_horizontalSlider = value; Apply(); } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; Apply(); } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; Apply(); } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; Apply(); } }
        public GUIStyle scrollView { get { return m_ScrollView; } set { m_ScrollView = value; Apply(); } }

        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; Apply(); } }
        public GUISkinSettings settings { get { return m_Settings; } }

        // The style of names that are not registered: red text that stretches in height.
        internal static GUIStyle error
        {
            get
            {
                if (s_Error == null)
                {
                    s_Error = new GUIStyle();
                    s_Error.name = "StyleNotFoundError";
                }
                return s_Error;
            }
        }

        internal void Apply()
        {
            if (m_CustomStyles == null)
                Debug.Log("custom styles is null");
            BuildStyleCache();
        }

        void Register(GUIStyle style, string name)
        {
            m_Styles[name] = style;
            style.name = name;
        }

        void BuildStyleCache()
        {
            if (styleSlot1 == null) styleSlot1 = new GUIStyle();
            if (m_button == null) m_button = new GUIStyle();
            if (m_toggle == null) m_toggle = new GUIStyle();
            if (m_label == null) m_label = new GUIStyle();
            if (m_window == null) m_window = new GUIStyle();
            if (styleSlot5 == null) styleSlot5 = new GUIStyle();
            if (styleSlot6 == null) styleSlot6 = new GUIStyle();
            if (m_horizontalSlider == null) m_horizontalSlider = new GUIStyle();
            if (m_horizontalSliderThumb == null) m_horizontalSliderThumb = new GUIStyle();
            if (styleSlot10 == null) styleSlot10 = new GUIStyle();
            if (styleSlot11 == null) styleSlot11 = new GUIStyle();
            if (m_horizontalScrollbar == null) m_horizontalScrollbar = new GUIStyle();
            if (styleSlot13 == null) styleSlot13 = new GUIStyle();
            if (styleSlot14 == null) styleSlot14 = new GUIStyle();
            if (styleSlot15 == null) styleSlot15 = new GUIStyle();
            if (m_verticalScrollbar == null) m_verticalScrollbar = new GUIStyle();
            if (styleSlot17 == null) styleSlot17 = new GUIStyle();
            if (styleSlot18 == null) styleSlot18 = new GUIStyle();
            if (styleSlot19 == null) styleSlot19 = new GUIStyle();
            if (m_ScrollView == null) m_ScrollView = new GUIStyle();
            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            Register(styleSlot1, "box");
            Register(m_button, "button");
            Register(m_toggle, "toggle");
            Register(m_label, "label");
            Register(m_window, "window");
            Register(styleSlot5, "textField");
            Register(styleSlot6, "textArea");
            Register(m_horizontalSlider, "horizontalSlider");
            Register(m_horizontalSliderThumb, "horizontalSliderThumb");
            Register(styleSlot10, "verticalSlider");
            Register(styleSlot11, "verticalSliderThumb");
            Register(m_horizontalScrollbar, "horizontalScrollbar");
            Register(styleSlot13, "horizontalScrollbarThumb");
            Register(styleSlot14, "horizontalScrollbarLeftButton");
            Register(styleSlot15, "horizontalScrollbarRightButton");
            Register(m_verticalScrollbar, "verticalScrollbar");
            Register(styleSlot17, "verticalScrollbarThumb");
            Register(styleSlot18, "verticalScrollbarUpButton");
            Register(styleSlot19, "verticalScrollbarDownButton");
            Register(m_ScrollView, "scrollView");
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style == null)
                        continue;
                    m_Styles[style.name] = style;
                }
            }
            error.stretchHeight = true;
            error.normal.textColor = Color.red;
        }

        // The style registered under name (case ignored), or null.
        public GUIStyle FindStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("GUISkin is NULL");
                return null;
            }
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            if (styleName != null && m_Styles.TryGetValue(styleName, out style))
                return style;
            return null;
        }

        // The style registered under name, or the error style with a warning.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' "
                + (Event.current != null ? Event.current.type.ToString() : "<called outside OnGUI>"));
            return error;
        }

        public void MakeCurrent()
        {
            current = this;
            GUIStyle.SetDefaultFont(font);
            if (m_SkinChanged != null)
                m_SkinChanged();
        }

        public IEnumerator GetEnumerator()
        {
            if (m_Styles == null)
                BuildStyleCache();
            return m_Styles.Values.GetEnumerator();
        }

        internal static void ForgetSharedSkins()
        {
            current = null;
            s_Error = null;
        }
    }
}
