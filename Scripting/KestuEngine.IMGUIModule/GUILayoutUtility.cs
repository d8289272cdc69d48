using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The driver of automatic layout. Every script instance and every window has its own layout
    // records, kept for the life of the domain (each new instance ID adds one: storedCacheCount
    // says how many there are). In the Layout event the layout calls append records and the pass's
    // end measures and places them; every later event of the frame walks the same records in the
    // same order and reads back the placed rectangles.
    public class GUILayoutUtility
    {
        // The layout records of one owner.
        internal sealed class OwnerLayoutRecords
        {
            public GUILayoutGroup receivingGroup = new GUILayoutGroup();
            public ObjectStack groupStack = new ObjectStack();
            // The parent of the free-standing groups (areas), each laid out on its own.
            public GUILayoutGroup floatingGroups = new GUILayoutGroup();

            public OwnerLayoutRecords()
            {
                groupStack.Push(receivingGroup);
            }
        }

        static readonly Dictionary<int, OwnerLayoutRecords> s_StoredLayouts = new Dictionary<int, OwnerLayoutRecords>();
        static readonly Dictionary<int, OwnerLayoutRecords> s_StoredWindows = new Dictionary<int, OwnerLayoutRecords>();
        internal static OwnerLayoutRecords current = new OwnerLayoutRecords();
        static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);
        static GUIStyle s_SpaceStyle;

        // The layout records kept for scripts and for windows.
        internal static int storedCacheCount { get { return s_StoredLayouts.Count + s_StoredWindows.Count; } }

        internal static GUIStyle spaceStyle
        {
            get
            {
                if (s_SpaceStyle == null)
                    s_SpaceStyle = new GUIStyle();
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        static bool IsEventType(EventType type)
        {
            return Event.current != null && Event.current.type == type;
        }

        internal static OwnerLayoutRecords SelectCache(int instanceID, bool isWindow)
        {
            Dictionary<int, OwnerLayoutRecords> store = isWindow ? s_StoredWindows : s_StoredLayouts;
            OwnerLayoutRecords cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new OwnerLayoutRecords();
                store[instanceID] = cache;
            }
            current.receivingGroup = cache.receivingGroup;
            current.groupStack = cache.groupStack;
            current.floatingGroups = cache.floatingGroups;
            return cache;
        }

        static OwnerLayoutRecords StartPass(int id, bool isWindow)
        {
            OwnerLayoutRecords cache = SelectCache(id, isWindow);
            if (IsEventType(EventType.Layout))
            {
                cache.receivingGroup = current.receivingGroup = new GUILayoutGroup();
                current.groupStack.Clear();
                current.groupStack.Push(current.receivingGroup);
                cache.floatingGroups = current.floatingGroups = new GUILayoutGroup();
            }
            return cache;
        }

        internal static void BeginPass(int instanceID)
        {
            StartPass(instanceID, false);
        }

        internal static void BeginWindowPass(int windowID, GUIStyle style, LayoutOption[] options)
        {
            StartPass(windowID, true);
            if (!IsEventType(EventType.Layout))
                return;
            current.receivingGroup.style = style;
            current.receivingGroup.windowId = windowID;
            if (options != null)
                current.receivingGroup.ApplyLayoutOptions(options);
        }

        internal static void LayoutTopLevel()
        {
            GUILayoutGroup top = current.receivingGroup;
            if (top.windowId == -1)
            {
                float pixelsPerPoint = GUIUtility.pixelsPerPoint;
                top.MeasureWidth();
                top.PlaceHorizontally(0, Mathf.Min(Screen.width / pixelsPerPoint, top.maxWidth));
                top.MeasureHeight();
                top.PlaceVertically(0, Mathf.Min(Screen.height / pixelsPerPoint, top.maxHeight));
            }
            else
            {
                LayoutOneGroup(top);
            }
            LayoutFloatingGroups(current.floatingGroups);
        }

        internal static void LayoutTopLevelToScreen()
        {
            GUILayoutGroup top = current.receivingGroup;
            if (top == null)
            {
                Debug.LogError("There is no top-level layout group to lay out on the screen.");
                return;
            }
            float pixelsPerPoint = GUIUtility.pixelsPerPoint;
            top.MeasureWidth();
            top.PlaceHorizontally(0, Screen.width / pixelsPerPoint);
            top.MeasureHeight();
            top.PlaceVertically(0, Screen.height / pixelsPerPoint);
            LayoutFloatingGroups(current.floatingGroups);
        }

        internal static void LayoutFloatingGroups(GUILayoutGroup floating)
        {
            foreach (GUILayoutEntry entry in floating.entries)
                LayoutOneGroup((GUILayoutGroup)entry);
            floating.RewindCursor();
        }

        internal static void LayoutOneGroup(GUILayoutGroup group)
        {
            if (!group.isWindow)
            {
                float keptMin = group.minWidth, keptMax = group.maxWidth;
                group.MeasureWidth();
                group.PlaceHorizontally(group.rect.x, Mathf.Clamp(group.maxWidth, keptMin, keptMax));
                keptMin = group.minHeight;
                keptMax = group.maxHeight;
                group.MeasureHeight();
                group.PlaceVertically(group.rect.y, Mathf.Clamp(group.maxHeight, keptMin, keptMax));
                return;
            }
            group.MeasureWidth();
            Rect window = Internal_GetWindowRect(group.windowId);
            group.PlaceHorizontally(window.x, Mathf.Clamp(window.width, group.minWidth, group.maxWidth));
            group.MeasureHeight();
            group.PlaceVertically(window.y, Mathf.Clamp(window.height, group.minHeight, group.maxHeight));
            Internal_MoveWindow(group.windowId, group.rect);
        }

        internal static GUILayoutGroup CreateGroupOfType(Type groupType)
        {
            if (groupType == null || !typeof(GUILayoutGroup).IsAssignableFrom(groupType))
                throw new ArgumentException("A layout group must be a GUILayoutGroup or derive from it.");
            return (GUILayoutGroup)Activator.CreateInstance(groupType);
        }

        internal static GUILayoutGroup OpenLayoutGroup(GUIStyle style, LayoutOption[] options, Type groupType)
        {
            return OpenGroup(current.receivingGroup, style, options, groupType);
        }

        // An area is a free-standing group, laid out on its own.
        internal static GUILayoutGroup OpenLayoutArea(GUIStyle style, Type groupType)
        {
            return OpenGroup(current.floatingGroups, style, null, groupType);
        }

        static GUILayoutGroup OpenGroup(GUILayoutGroup parent, GUIStyle style, LayoutOption[] options, Type groupType)
        {
            GUILayoutGroup group;
            EventType type = Event.current.type;
            if (type == EventType.Layout || type == EventType.Used)
            {
                group = CreateGroupOfType(groupType);
                group.style = style;
                if (options != null)
                    group.ApplyLayoutOptions(options);
                parent.Add(group);
            }
            else
            {
                group = NextGroup(parent);
            }
            current.groupStack.Push(group);
            current.receivingGroup = group;
            return group;
        }

        static GUILayoutGroup NextGroup(GUILayoutGroup parent)
        {
            GUILayoutGroup group = parent.Next() as GUILayoutGroup;
            if (group == null)
                throw new ArgumentException("A layout group was asked for where the Layout event made a control; the GUI calls differ between events. Event type: "
                    + Event.current.rawType);
            group.RewindCursor();
            return group;
        }

        public static void CloseLayoutGroup()
        {
            if (current.groupStack.Count == 0)
            {
                ReportUnbalancedClose();
                return;
            }
            current.groupStack.Pop();
            if (current.groupStack.Count > 0)
                current.receivingGroup = (GUILayoutGroup)current.groupStack.Peek();
            else
                current.receivingGroup = new GUILayoutGroup();
        }

        internal static void ReportUnbalancedClose()
        {
            Debug.LogError("A layout group was closed that was never opened: there are more End calls than Begin calls.");
        }

        public static Rect GetRect(GUIContent content, GUIStyle style, params LayoutOption[] options)
        {
            GUIUtility.RequireOnGUI();
            switch (Event.current.type)
            {
                case EventType.Layout:
                    if (style.isHeightDependantOnWidth)
                    {
                        current.receivingGroup.Add(new WordWrapLayoutEntry(style, content, options));
                    }
                    else
                    {
                        Vector2 constraints = new Vector2(0, 0);
                        if (options != null)
                        {
                            foreach (LayoutOption option in options)
                            {
                                if (option.type == LayoutOptionKind.maxWidth)
                                    constraints.x = (float)option.value;
                                else if (option.type == LayoutOptionKind.maxHeight)
                                    constraints.y = (float)option.value;
                            }
                        }
                        Vector2 size = style.CalcSizeWithConstraints(content, constraints);
                        current.receivingGroup.Add(new GUILayoutEntry(size.x, size.x, size.y, size.y, style, options));
                    }
                    return kDummyRect;
                case EventType.Used:
                    return kDummyRect;
                default:
                    return current.receivingGroup.Next().rect;
            }
        }

        public static Rect GetRect(float width, float height, GUIStyle style, params LayoutOption[] options)
        {
            switch (Event.current.type)
            {
                case EventType.Layout:
                    current.receivingGroup.Add(new GUILayoutEntry(width, width, height, height, style, options));
                    return kDummyRect;
                case EventType.Used:
                    return kDummyRect;
                default:
                    return current.receivingGroup.Next().rect;
            }
        }

        internal static Rect Internal_GetWindowRect(int windowID)
        {
            Rect rect;
            Internal_GetWindowRect_Injected(windowID, out rect);
            return rect;
        }

        internal static void Internal_MoveWindow(int windowID, Rect rect)
        {
            Internal_MoveWindow_Injected(windowID, ref rect);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetWindowRect_Injected(int windowID, out Rect ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_MoveWindow_Injected(int windowID, ref Rect rect);
    }
}
