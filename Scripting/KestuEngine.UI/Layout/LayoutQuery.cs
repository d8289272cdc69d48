using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // The effective minimum, preferred and flexible sizes of a rect transform, merged from the size
    // sources on it: the highest priority wins, among equals the largest value, and a negative
    // value is no opinion. Axis 0 is horizontal, any other axis vertical.
    public static class LayoutQuery
    {
        static readonly Func<ILayoutSizeSource, float> s_MinimumWidth = e => e.MinimumWidth;
        static readonly Func<ILayoutSizeSource, float> s_PreferredWidth = e => e.PreferredWidth;
        static readonly Func<ILayoutSizeSource, float> s_FlexibleWidth = e => e.FlexibleWidth;
        static readonly Func<ILayoutSizeSource, float> s_MinimumHeight = e => e.MinimumHeight;
        static readonly Func<ILayoutSizeSource, float> s_PreferredHeight = e => e.PreferredHeight;
        static readonly Func<ILayoutSizeSource, float> s_FlexibleHeight = e => e.FlexibleHeight;

        public static float MinimumSizeOf(RectTransform rect, int axis)
        {
            return axis == 0 ? MinimumWidthOf(rect) : MinimumHeightOf(rect);
        }

        public static float PreferredSizeOf(RectTransform rect, int axis)
        {
            return axis == 0 ? PreferredWidthOf(rect) : PreferredHeightOf(rect);
        }

        public static float FlexibleSizeOf(RectTransform rect, int axis)
        {
            return axis == 0 ? FlexibleWidthOf(rect) : FlexibleHeightOf(rect);
        }

        public static float MinimumWidthOf(RectTransform rect)
        {
            return GetLayoutValue(rect, s_MinimumWidth, 0f);
        }

        // Never below the minimum.
        public static float PreferredWidthOf(RectTransform rect)
        {
            return Mathf.Max(GetLayoutValue(rect, s_MinimumWidth, 0f), GetLayoutValue(rect, s_PreferredWidth, 0f));
        }

        public static float FlexibleWidthOf(RectTransform rect)
        {
            return GetLayoutValue(rect, s_FlexibleWidth, 0f);
        }

        public static float MinimumHeightOf(RectTransform rect)
        {
            return GetLayoutValue(rect, s_MinimumHeight, 0f);
        }

        public static float PreferredHeightOf(RectTransform rect)
        {
            return Mathf.Max(GetLayoutValue(rect, s_MinimumHeight, 0f), GetLayoutValue(rect, s_PreferredHeight, 0f));
        }

        public static float FlexibleHeightOf(RectTransform rect)
        {
            return GetLayoutValue(rect, s_FlexibleHeight, 0f);
        }

        public static float GetLayoutValue(RectTransform rect, Func<ILayoutSizeSource, float> selector, float defaultValue)
        {
            ILayoutSizeSource ignored;
            return GetLayoutValue(rect, selector, defaultValue, out ignored);
        }

        // The three sizes on one axis from one collection of the sources: the layout groups ask
        // them together for every child.
        internal static void SizesOf(RectTransform rect, int axis, out float minimum, out float preferred, out float flexible)
        {
            if (rect == null)
            {
                minimum = preferred = flexible = 0f;
                return;
            }
            List<Component> components = TempListPool<Component>.Get();
            rect.GetComponents(typeof(ILayoutSizeSource), components);
            LayoutRebuildTask.RemoveDisabledBehaviours(components);
            ILayoutSizeSource ignored;
            minimum = Merge(components, axis == 0 ? s_MinimumWidth : s_MinimumHeight, 0f, out ignored);
            preferred = Mathf.Max(minimum, Merge(components, axis == 0 ? s_PreferredWidth : s_PreferredHeight, 0f, out ignored));
            flexible = Merge(components, axis == 0 ? s_FlexibleWidth : s_FlexibleHeight, 0f, out ignored);
            TempListPool<Component>.Release(components);
        }

        // A higher priority replaces the value even when smaller, the default included; an equal
        // priority only with a strictly larger value, so the first of equal values stays the source.
        public static float GetLayoutValue(RectTransform rect, Func<ILayoutSizeSource, float> selector, float defaultValue, out ILayoutSizeSource source)
        {
            source = null;
            if (rect == null)
                return 0f;
            List<Component> components = TempListPool<Component>.Get();
            rect.GetComponents(typeof(ILayoutSizeSource), components);
            LayoutRebuildTask.RemoveDisabledBehaviours(components);
            float best = Merge(components, selector, defaultValue, out source);
            TempListPool<Component>.Release(components);
            return best;
        }

        // Over enabled sources only.
        static float Merge(List<Component> components, Func<ILayoutSizeSource, float> selector, float defaultValue, out ILayoutSizeSource source)
        {
            source = null;
            float best = defaultValue;
            int bestPriority = int.MinValue;
            for (int i = 0; i < components.Count; i++)
            {
                var candidate = (ILayoutSizeSource)components[i];
                int priority = candidate.LayoutPriority;
                if (priority < bestPriority)
                    continue;
                float value = selector(candidate);
                if (value < 0f)
                    continue;
                if (priority > bestPriority)
                {
                    best = value;
                    bestPriority = priority;
                    source = candidate;
                }
                else if (value > best)
                {
                    best = value;
                    source = candidate;
                }
            }
            return best;
        }
    }
}
