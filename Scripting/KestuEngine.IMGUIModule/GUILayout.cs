using System;

namespace KestuEngine
{
    // Controls laid out automatically: each asks the layout driver for its rectangle (the
    // placeholder (0, 0, 1, 1) in the Layout event, the placed one afterwards) and hands it to the
    // matching control at a fixed rectangle.
    public class GUILayout
    {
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
