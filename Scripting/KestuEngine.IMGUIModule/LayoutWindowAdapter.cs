namespace KestuEngine
{
    // Stands between the window list and a laid-out window's function: in the Layout event it
    // makes the window's top-level group a window group at the declared rectangle, in later
    // events it rewinds it, then runs the script's function.
    internal sealed class LayoutWindowAdapter
    {
        readonly GUI.WindowFunction m_Function;
        readonly Rect m_ScreenRect;
        readonly LayoutOption[] m_Options;
        readonly GUIStyle m_Style;

        public LayoutWindowAdapter(GUI.WindowFunction function, Rect screenRect, LayoutOption[] options, GUIStyle style)
        {
            m_Function = function;
            m_ScreenRect = screenRect;
            m_Options = options;
            m_Style = style;
        }

        public void RunWindow(int id)
        {
            GUILayoutGroup top = GUILayoutUtility.current.receivingGroup;
            if (Event.current.type == EventType.Layout)
            {
                top.zeroOrigin = true;
                top.rect = m_ScreenRect;
                if (m_Options != null)
                    top.ApplyLayoutOptions(m_Options);
                top.isWindow = true;
                top.windowId = id;
                top.style = m_Style;
            }
            else
            {
                top.RewindCursor();
            }
            if (m_Function != null)
                m_Function(id);
        }
    }
}
