using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A graphic whose stencil depth follows the stencil masks above it.
    public interface IStencilMaskable
    {
        void RecalculateStencil();
    }

    // A graphic that a rectangular mask above it clips and culls.
    public interface IRectClippable
    {
        GameObject gameObject { get; }
        void RecomputeClipParent();
        RectTransform rectTransform { get; }
        void ApplyCulling(Rect clipRect, bool validRect);
        void ApplyClipRect(Rect clipRect, bool validRect);
    }

    // The hierarchy searches both kinds of masking share. A canvas that sorts on its own is a
    // render root: a mask above it does not reach into it.
    public static class MaskHierarchy
    {
        // Every graphic on the mask's active descendants, not those on the mask's own object.
        public static void BroadcastStencilChange(Component mask)
        {
            NotifyBelow(mask, true);
        }

        // Every clippable graphic on the mask's active descendants re-finds its rect mask.
        public static void BroadcastRectClipChange(Component mask)
        {
            NotifyBelow(mask, false);
        }

        static void NotifyBelow(Component mask, bool stencil)
        {
            List<Component> components = TempListPool<Component>.Get();
            try
            {
                mask.GetComponentsInChildren(false, components);
                for (int i = 0; i < components.Count; i++)
                {
                    Component component = components[i];
                    if (component == null || component.gameObject == mask.gameObject)
                        continue;
                    if (stencil)
                    {
                        IStencilMaskable maskable = component as IStencilMaskable;
                        if (maskable != null)
                            maskable.RecalculateStencil();
                        continue;
                    }
                    IRectClippable clippable = component as IRectClippable;
                    if (clippable != null)
                        clippable.RecomputeClipParent();
                    // The rect masks below share this one's rectangle: they collect their masks again.
                    RectMask2D inner = component as RectMask2D;
                    if (inner != null)
                        inner.MarkClippersDirty();
                }
            }
            finally
            {
                TempListPool<Component>.Release(components);
            }
        }

        // The nearest canvas that sorts on its own, else the outermost canvas; null without one.
        public static Transform FindOutermostSortingCanvas(Transform start)
        {
            if (start == null)
                return null;
            List<Canvas> canvases = TempListPool<Canvas>.Get();
            try
            {
                start.GetComponentsInParent(false, canvases);
                if (canvases.Count == 0)
                    return null;
                for (int i = 0; i < canvases.Count; i++)
                {
                    if (canvases[i].overrideSorting)
                        return canvases[i].transform;
                }
                return canvases[canvases.Count - 1].transform;
            }
            finally
            {
                TempListPool<Canvas>.Release(canvases);
            }
        }

        // The enabled masks strictly above the transform, up to and including stopAfter; at most
        // one a level.
        public static int CountStencilLevels(Transform transform, Transform stopAfter)
        {
            if (transform == stopAfter || transform == null)
                return 0;
            int depth = 0;
            List<Mask> masks = TempListPool<Mask>.Get();
            try
            {
                for (Transform t = transform.parent; t != null; t = t.parent)
                {
                    t.GetComponents(masks);
                    for (int i = 0; i < masks.Count; i++)
                    {
                        Mask mask = masks[i];
                        if (mask != null && mask.IsMasking() && mask.graphic.IsLive())
                        {
                            depth++;
                            break;
                        }
                    }
                    if (t == stopAfter)
                        break;
                }
            }
            finally
            {
                TempListPool<Mask>.Release(masks);
            }
            return depth;
        }

        public static bool IsSelfOrBelow(Transform ancestor, Transform child)
        {
            if (ancestor == null || child == null)
                return false;
            if (ancestor == child)
                return true;
            for (Transform parent = child.parent; parent != null; parent = parent.parent)
            {
                if (parent == ancestor)
                    return true;
            }
            return false;
        }

        // The nearest live rect mask above the graphic, unless a canvas that sorts on its own lies
        // between them.
        public static RectMask2D NearestRectClipFor(IRectClippable clippable)
        {
            List<RectMask2D> masks = TempListPool<RectMask2D>.Get();
            List<Canvas> canvases = TempListPool<Canvas>.Get();
            try
            {
                RectTransform start = clippable.rectTransform;
                if (start == null)
                    return null;
                start.GetComponentsInParent(false, masks);
                RectMask2D candidate = null;
                for (int i = 0; i < masks.Count; i++)
                {
                    RectMask2D mask = masks[i];
                    if (mask.gameObject == clippable.gameObject || !mask.IsLive())
                        continue;
                    candidate = mask;
                    break;
                }
                if (candidate == null)
                    return null;
                start.GetComponentsInParent(false, canvases);
                for (int i = canvases.Count - 1; i >= 0; i--)
                {
                    if (IsSelfOrBelow(canvases[i].transform, candidate.transform))
                        continue;
                    if (canvases[i].overrideSorting)
                        return null;
                }
                return candidate;
            }
            finally
            {
                TempListPool<Canvas>.Release(canvases);
                TempListPool<RectMask2D>.Release(masks);
            }
        }

        // The rect masks that clip the clipper, itself included, from the outermost to the nearest.
        public static void CollectRectClipsAbove(RectMask2D clipper, List<RectMask2D> result)
        {
            result.Clear();
            List<RectMask2D> masks = TempListPool<RectMask2D>.Get();
            List<Canvas> canvases = TempListPool<Canvas>.Get();
            try
            {
                clipper.GetComponentsInParent(false, masks);
                if (masks.Count == 0)
                    return;
                clipper.GetComponentsInParent(false, canvases);
                for (int i = masks.Count - 1; i >= 0; i--)
                {
                    RectMask2D mask = masks[i];
                    if (!mask.IsLive())
                        continue;
                    bool excluded = false;
                    for (int j = canvases.Count - 1; j >= 0; j--)
                    {
                        if (!IsSelfOrBelow(canvases[j].transform, mask.transform) && canvases[j].overrideSorting)
                        {
                            excluded = true;
                            break;
                        }
                    }
                    if (!excluded)
                        result.Add(mask);
                }
            }
            finally
            {
                TempListPool<Canvas>.Release(canvases);
                TempListPool<RectMask2D>.Release(masks);
            }
        }
    }
}
