namespace KestuEngine
{
    // The state of a text-editing control; this GUI has no text fields, only its blank state.
    public class TextEditor
    {
        internal GUIStyle style;
        internal GUIContent content;
        internal Vector2 scrollOffset;
        internal int controlID;
        internal int cursorIndex;
        internal int selectIndex;
        internal bool multiline;
        internal bool hasHorizontalCursor;
        internal int lastCursorIndex;

        public TextEditor()
        {
            style = GUIStyle.none;
            content = new GUIContent();
            scrollOffset = Vector2.zero;
            lastCursorIndex = -1;
        }
    }
}
