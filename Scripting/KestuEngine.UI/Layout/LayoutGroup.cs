using System;

namespace KestuEngine.UI
{
    // The base of the layout groups: so far the cached rect transform, the change-detecting
    // setter that every derived group's properties go through, and the dirty mark.
    public abstract class LayoutGroup : UIComponentBehaviour
    {
        [NonSerialized] RectTransform m_Rect;

        protected RectTransform rectTransform
        {
            get
            {
                if (m_Rect == null)
                    m_Rect = GetComponent<RectTransform>();
                return m_Rect;
            }
        }

        // Stores a changed value and marks the layout dirty; an equal value (by the value's own
        // Equals, so vectors compare exactly) changes nothing.
        protected void SetProperty<T>(ref T currentValue, T newValue)
        {
            if ((currentValue == null && newValue == null) || (currentValue != null && currentValue.Equals(newValue)))
                return;
            currentValue = newValue;
            SetDirty();
        }

        // An inactive group is left alone.
        protected void SetDirty()
        {
            if (!IsLive())
                return;
            LayoutRebuildTask.RequestRebuild(rectTransform);
        }
    }

    // Layout rebuild requests: the rect transforms waiting for the layout pass of the next canvas
    // update, each once. The canvases' will-render event takes them; the pass itself comes with
    // the rebuild registry.
    public static class LayoutRebuildTask
    {
        static readonly IndexedSet<RectTransform> s_Requested = new IndexedSet<RectTransform>();
        static readonly Predicate<RectTransform> s_IsDestroyed = rect => rect == null;
        static bool s_Subscribed;

        // The layout that holds the rect transform is rebuilt from its outermost enabled layout
        // group. Destroyed rect transforms leave the requests when a new one comes, so the set
        // holds live ones only, even while no canvas updates.
        public static void RequestRebuild(RectTransform rect)
        {
            if (rect == null || rect.gameObject == null)
                return;
            rect = OutermostGroupOf(rect);
            if (!s_Subscribed)
            {
                Canvas.willRenderCanvases += TakeRequests;
                s_Subscribed = true;
            }
            if (s_Requested.Contains(rect))
                return;
            s_Requested.RemoveAll(s_IsDestroyed);
            s_Requested.Add(rect);
        }

        static RectTransform OutermostGroupOf(RectTransform rect)
        {
            RectTransform outermost = rect;
            for (var parent = rect.parent as RectTransform; parent != null; parent = parent.parent as RectTransform)
            {
                LayoutGroup group = parent.GetComponent<LayoutGroup>();
                if (group == null || !group.isActiveAndEnabled)
                    break;
                outermost = parent;
            }
            return outermost;
        }

        internal static int requestCount { get { return s_Requested.Count; } }

        internal static bool IsRequested(RectTransform rect)
        {
            return s_Requested.Contains(rect);
        }

        static void TakeRequests()
        {
            s_Requested.Clear();
        }
    }

    internal static class ComponentUtility
    {
        // The game object's component of type T, added first when it has none.
        internal static T GetOrAddComponent<T>(GameObject go) where T : Component
        {
            T component = go.GetComponent<T>();
            if (component)
                return component;
            return go.AddComponent<T>();
        }
    }
}
