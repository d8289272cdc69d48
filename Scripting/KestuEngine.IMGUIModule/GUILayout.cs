using System;

namespace KestuEngine
{
    // Controls laid out automatically: each asks the layout driver for its rectangle (the
    // placeholder (0, 0, 1, 1) in the Layout event, the placed one afterwards) and hands it to the
    // matching control at a fixed rectangle.
    public class GUILayout
    {
        // Measures the height (and least width) of a laid-out slider in its style.
        const string kSliderSampleText = "mmmm";

        public static LayoutOption Width(float width)
        {
            return new LayoutOption(LayoutOptionKind.fixedWidth, width);
        }

        public static LayoutOption Height(float height)
        {
            return new LayoutOption(LayoutOptionKind.fixedHeight, height);
        }

        public static LayoutOption MinWidth(float minWidth)
        {
            return new LayoutOption(LayoutOptionKind.minWidth, minWidth);
        }

        public static LayoutOption MaxWidth(float maxWidth)
        {
            return new LayoutOption(LayoutOptionKind.maxWidth, maxWidth);
        }

        public static LayoutOption ExpandWidth(bool expand)
        {
            return new LayoutOption(LayoutOptionKind.stretchWidth, expand ? 1 : 0);
        }

        public static void Label(string text, params LayoutOption[] options)
        {
            Label(text, GUI.skin.label, options);
        }

        public static void Label(string text, GUIStyle style, params LayoutOption[] options)
        {
            GUIContent content = GUIContent.Scratch(text);
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Button(string text, params LayoutOption[] options)
        {
            GUIStyle style = GUI.skin.button;
            GUIContent content = GUIContent.Scratch(text);
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, string text, params LayoutOption[] options)
        {
            GUIStyle style = GUI.skin.toggle;
            GUIContent content = GUIContent.Scratch(text);
            return GUI.Toggle(GUILayoutUtility.GetRect(content, style, options), value, content, style);
        }

        // Every call makes new contents: keep a GUIContent array to spare them.
        public static int Toolbar(int selected, string[] texts, params LayoutOption[] options)
        {
            return Toolbar(selected, texts != null ? GUIContent.Scratch(texts) : new GUIContent[0], GUI.skin.button, GUI.ToolbarButtonSize.Fixed, options);
        }

        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params LayoutOption[] options)
        {
            return Toolbar(selected, contents, style, GUI.ToolbarButtonSize.Fixed, options);
        }

        // The row asks for its buttons (each as wide as the widest, or as its content) and the
        // gaps between them, the last button's right margin included, and the tallest height.
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, GUI.ToolbarButtonSize buttonSize,
            params LayoutOption[] options)
        {
            GUIUtility.RequireOnGUI();
            GUIStyle first, middle, last;
            GUI.ResolveSegmentStyles(ref style, out first, out middle, out last);
            int count = contents != null ? contents.Length : 0;
            GUIStyle current = count > 1 ? first : style;
            GUIStyle next = count > 1 ? middle : style;
            float width = 0, height = 0, gaps = 0;
            for (int i = 0; i < count; ++i)
            {
                if (i == count - 2)
                    next = count > 1 ? last : style;
                Vector2 size = current.CalcSize(contents[i]);
                height = Mathf.Max(height, size.y);
                if (buttonSize == GUI.ToolbarButtonSize.FitToContents)
                    width += size.x;
                else
                    width = Mathf.Max(width, size.x);
                float gap = current.margin.right;
                if (i != count - 1)
                    gap = Mathf.Max(gap, next.margin.left);
                gaps += gap;
                current = next;
            }
            width = buttonSize == GUI.ToolbarButtonSize.FitToContents ? width + gaps : gaps + width * count;
            Rect rect = GUILayoutUtility.GetRect(width, height, style, options);
            return GUI.Toolbar(rect, selected, contents, style, buttonSize);
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params LayoutOption[] options)
        {
            GUISkin skin = GUI.skin;
            GUIStyle slider = skin.horizontalSlider;
            Rect rect = GUILayoutUtility.GetRect(GUIContent.Scratch(kSliderSampleText), slider, options);
            return GUI.HorizontalSlider(rect, value, leftValue, rightValue, slider, skin.horizontalSliderThumb);
        }

        // A gap of pixels along the group's direction; it takes no spacing or margin while
        // measuring.
        public static void Space(float pixels)
        {
            GUIUtility.RequireOnGUI();
            if (GUILayoutUtility.current.receivingGroup.isVertical)
                GUILayoutUtility.GetRect(0, pixels, GUILayoutUtility.spaceStyle, Height(pixels));
            else
                GUILayoutUtility.GetRect(pixels, 0, GUILayoutUtility.spaceStyle, Width(pixels));
            if (Event.current.type == EventType.Layout)
            {
                var entries = GUILayoutUtility.current.receivingGroup.entries;
                entries[entries.Count - 1].takesPartInMargins = false;
            }
        }

        public static void BeginHorizontal(params LayoutOption[] options)
        {
            GUILayoutGroup group = GUILayoutUtility.OpenLayoutGroup(GUIStyle.none, options, typeof(GUILayoutGroup));
            group.isVertical = false;
        }

        public static void EndHorizontal()
        {
            GUILayoutUtility.CloseLayoutGroup();
        }

        public static void BeginVertical(params LayoutOption[] options)
        {
            GUILayoutGroup group = GUILayoutUtility.OpenLayoutGroup(GUIStyle.none, options, typeof(GUILayoutGroup));
            group.isVertical = true;
        }

        public static void EndVertical()
        {
            GUILayoutUtility.CloseLayoutGroup();
        }

        // A free-standing area at screenRect, laid out on its own, its contents clipped to it and
        // placed from its corner.
        public static void BeginArea(Rect screenRect)
        {
            GUIUtility.RequireOnGUI();
            GUILayoutGroup group = GUILayoutUtility.OpenLayoutArea(GUIStyle.none, typeof(GUILayoutGroup));
            if (Event.current.type == EventType.Layout)
            {
                group.zeroOrigin = true;
                group.minWidth = group.maxWidth = screenRect.width;
                group.minHeight = group.maxHeight = screenRect.height;
                group.rect.xMin = screenRect.xMin;
                group.rect.yMin = screenRect.yMin;
            }
            GUI.BeginGroup(group.rect, GUIContent.none, GUIStyle.none);
        }

        public static void EndArea()
        {
            GUIUtility.RequireOnGUI();
            if (Event.current.type == EventType.Used)
                return;
            // An end without its area is reported as an unbalanced group close is, not raised.
            ObjectStack stack = GUILayoutUtility.current.groupStack;
            if (stack.Count < 2)
            {
                GUILayoutUtility.ReportUnbalancedClose();
                return;
            }
            stack.Pop();
            GUILayoutUtility.current.receivingGroup = (GUILayoutGroup)stack.Peek();
            GUI.EndGroup();
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, params LayoutOption[] options)
        {
            GUISkin current = GUI.skin;
            return BeginScrollView(scrollPosition, false, false, current.horizontalScrollbar, current.verticalScrollbar, current.scrollView, options);
        }

        // A scroll view whose content is laid out in a scroll group: the view takes the size its
        // parent grants, the content the size it needs.
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
            GUIStyle verticalScrollbar, GUIStyle background, params LayoutOption[] options)
        {
            GUIUtility.RequireOnGUI();
            var group = (GUIScrollGroup)GUILayoutUtility.OpenLayoutGroup(background, null, typeof(GUIScrollGroup));
            if (Event.current.type == EventType.Layout)
            {
                group.zeroOrigin = true;
                group.isVertical = true;
                group.stretchWidth = 1;
                group.stretchHeight = 1;
                group.verticalBarStyle = verticalScrollbar;
                group.horizontalBarStyle = horizontalScrollbar;
                group.showsVerticalBar = alwaysShowVertical;
                group.showsHorizontalBar = alwaysShowHorizontal;
                group.ApplyLayoutOptions(options);
            }
            return GUI.BeginScrollView(group.rect, scrollPosition, new Rect(0, 0, group.viewWidth, group.viewHeight), alwaysShowHorizontal,
                alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background);
        }

        public static void EndScrollView()
        {
            GUILayoutUtility.CloseLayoutGroup();
            GUI.EndScrollView(true);
        }

        // A window whose contents are laid out: it takes the size its contents need.
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, params LayoutOption[] options)
        {
            GUIUtility.RequireOnGUI();
            GUIStyle style = GUI.skin.window;
            var adapter = new LayoutWindowAdapter(func, screenRect, options, style);
            return GUI.Window(id, screenRect, adapter.RunWindow, GUIContent.Scratch(text), style);
        }

        public class HorizontalScope : GUI.Scope
        {
            public HorizontalScope(params LayoutOption[] options)
            {
                BeginHorizontal(options);
            }

            protected override void EndScope()
            {
                EndHorizontal();
            }
        }

        public class VerticalScope : GUI.Scope
        {
            public VerticalScope(params LayoutOption[] options)
            {
                BeginVertical(options);
            }

            protected override void EndScope()
            {
                EndVertical();
            }
        }
    }
}
