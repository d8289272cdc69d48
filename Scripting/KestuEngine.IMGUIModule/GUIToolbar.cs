namespace KestuEngine
{
    // Toolbars and button grids: rows of buttons of which one is selected. The first, middle and
    // last buttons of a row take styles of their own from the skin, margins space them, and the
    // selected button is drawn last, in its on state.
    public partial class GUI
    {
        public enum ToolbarButtonSize
        {
            Fixed = 0,
            FitToContents = 1,
        }

        const string kFirstSegmentSuffix = "left";
        const string kMiddleSegmentSuffix = "mid";
        const string kLastSegmentSuffix = "right";

        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style, ToolbarButtonSize buttonSize)
        {
            return Toolbar(position, selected, contents, null, style, buttonSize);
        }

        public static int Toolbar(Rect position, int selected, GUIContent[] contents, string[] controlNames, GUIStyle style,
            ToolbarButtonSize buttonSize)
        {
            GUIUtility.RequireOnGUI();
            GUIStyle first, middle, last;
            ResolveSegmentStyles(ref style, out first, out middle, out last);
            int count = contents != null ? contents.Length : 0;
            return HandleButtonGrid(position, selected, contents, controlNames, count, style, first, middle, last, buttonSize);
        }

        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            if (style == null)
                style = skin != null ? skin.button : GUIStyle.none;
            return HandleButtonGrid(position, selected, contents, null, xCount, style, null, null, null, ToolbarButtonSize.Fixed);
        }

        // A null style is the skin's button; each end style falls back to the middle one, the
        // middle one to the style itself.
        internal static void ResolveSegmentStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle, out GUIStyle last)
        {
            ResolveSegmentStyles(ref style, out first, out middle, out last, kFirstSegmentSuffix, kMiddleSegmentSuffix, kLastSegmentSuffix);
        }

        internal static void ResolveSegmentStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle, out GUIStyle last,
            string firstSuffix, string middleSuffix, string lastSuffix)
        {
            // Without any skin (no built-in one either) every segment is the style itself.
            GUISkin current = skin;
            if (style == null)
                style = current != null ? current.button : GUIStyle.none;
            string name = style.name;
            middle = (current != null ? current.FindStyle(name + middleSuffix) : null) ?? style;
            first = (current != null ? current.FindStyle(name + firstSuffix) : null) ?? middle;
            last = (current != null ? current.FindStyle(name + lastSuffix) : null) ?? middle;
        }

        // The gaps between the buttons of one row: the larger margin of each touching pair.
        internal static int SumRowGaps(int perRow, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (perRow < 2)
                return 0;
            if (perRow == 2)
                return Mathf.Max(first.margin.right, last.margin.left);
            int inner = Mathf.Max(middle.margin.left, middle.margin.right);
            return (perRow - 3) * inner + Mathf.Max(first.margin.right, middle.margin.left) + Mathf.Max(middle.margin.right, last.margin.left);
        }

        internal static int HandleButtonGrid(Rect position, int selected, GUIContent[] contents, string[] controlNames, int perRow, GUIStyle style,
            GUIStyle first, GUIStyle middle, GUIStyle last, ToolbarButtonSize buttonSize)
        {
            GUIUtility.RequireOnGUI();
            int count = contents != null ? contents.Length : 0;
            if (count == 0)
                return selected;
            if (perRow <= 0)
            {
                Debug.LogWarning("A button grid needs at least one button per row; it was given " + perRow + ".");
                return selected;
            }
            if (first == null)
                first = style;
            if (middle == null)
                middle = style;
            if (last == null)
                last = style;

            int rows = count / perRow + (count % perRow != 0 ? 1 : 0);
            float elementWidth = style.fixedWidth != 0
                ? style.fixedWidth
                : (position.width - SumRowGaps(perRow, style, first, middle, last)) / perRow;
            float elementHeight = style.fixedHeight != 0
                ? style.fixedHeight
                : (position.height - Mathf.Max(style.margin.top, style.margin.bottom) * (rows - 1)) / rows;
            Rect[] cells = LayoutGridCells(position, contents, perRow, elementWidth, elementHeight, style, first, middle, last, false, buttonSize);

            Event e = Event.current;
            GUIStyle selectedStyle = null;
            int selectedID = 0;
            for (int i = 0; i < count; ++i)
            {
                Rect cell = cells[i];
                GUIContent content = contents[i];
                if (controlNames != null && i < controlNames.Length)
                    SetNextControlName(controlNames[i]);
                int id = GUIUtility.GetControlID(s_ButtonGridHint, FocusType.Passive, cell);
                if (i == selected)
                    selectedID = id;
                switch (e.GetTypeForControl(id))
                {
                    case EventType.MouseDown:
                        if (cell.Contains(e.mousePosition))
                        {
                            GUIUtility.hotControl = id;
                            e.Use();
                        }
                        break;
                    case EventType.MouseUp:
                        // The release selects the pressed button wherever it happens.
                        if (GUIUtility.hotControl == id)
                        {
                            GUIUtility.hotControl = 0;
                            e.Use();
                            changed = true;
                            return i;
                        }
                        break;
                    case EventType.MouseDrag:
                        if (GUIUtility.hotControl == id)
                            e.Use();
                        break;
                    case EventType.Repaint:
                        GUIStyle buttonStyle = count == 1 ? style : i == 0 ? first : i == count - 1 ? last : middle;
                        bool inside = cell.Contains(e.mousePosition);
                        if (i == selected)
                            selectedStyle = buttonStyle;
                        else
                            DrawGridButton(cell, content, buttonStyle, id, inside, false);
                        if (inside)
                        {
                            GUIUtility.mouseUsed = true;
                            if (content != null && !string.IsNullOrEmpty(content.tooltip))
                                GUIStyle.SetMouseTooltip(content.tooltip, cell);
                        }
                        break;
                }
            }
            if (selectedStyle != null)
            {
                Rect cell = cells[selected];
                DrawGridButton(cell, contents[selected], selectedStyle, selectedID, cell.Contains(e.mousePosition), true);
            }
            return selected;
        }

        static void DrawGridButton(Rect cell, GUIContent content, GUIStyle style, int id, bool inside, bool on)
        {
            int hot = GUIUtility.hotControl;
            bool hover = inside && (hot == id || (enabled && hot == 0));
            bool active = enabled && hot == id;
            style.Draw(cell, content, hover, active, on, false);
        }

        // Rows of cells from the rect's corner, each cell as wide as the element (fixed) or its
        // content (fit), spaced by the larger margin of each touching pair of styles.
        internal static Rect[] LayoutGridCells(Rect position, GUIContent[] contents, int perRow, float elementWidth, float elementHeight,
            GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last, bool addBorders, ToolbarButtonSize buttonSize)
        {
            int count = contents.Length;
            float x = position.xMin;
            float y = position.yMin;
            GUIStyle current = count > 1 ? first : style;
            Rect[] cells = new Rect[count];
            for (int i = 0; i < count; ++i)
            {
                float width = 0;
                if (buttonSize == ToolbarButtonSize.Fixed)
                    width = elementWidth;
                else if (buttonSize == ToolbarButtonSize.FitToContents)
                    width = current.CalcSize(contents[i]).x;
                Rect cell = new Rect(x, y, width, elementHeight);
                if (addBorders)
                    cell = current.margin.Add(cell);
                cells[i] = GUIUtility.AlignRectToDevice(cell);
                GUIStyle next = i == perRow - 2 || i == count - 2 ? last : middle;
                x = cells[i].xMax + Mathf.Max(current.margin.right, next.margin.left);
                current = next;
                if ((i + 1) % perRow == 0)
                {
                    x = position.xMin;
                    current = first;
                    y += elementHeight + Mathf.Max(style.margin.top, style.margin.bottom);
                }
            }
            return cells;
        }
    }
}
