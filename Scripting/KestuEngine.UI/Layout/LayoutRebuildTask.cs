using System;
using System.Collections.Generic;
using KestuEngine.Events;

namespace KestuEngine.UI
{
    // One pending layout rebuild of a root rect transform, queued in the layout phase of the
    // rebuild registry. The phase walks the root's subtree four times: horizontal inputs bottom-up,
    // horizontal placement top-down, then the same vertically, so every width is settled before
    // any height is computed. Tasks are pooled; the registry's set keeps one per root.
    public class LayoutRebuildTask : IRebuildable
    {
        RectTransform m_Target;
        int m_CachedHash;

        static readonly RecyclePool<LayoutRebuildTask> s_Pool = new RecyclePool<LayoutRebuildTask>(null, task => task.Unbind());
        static readonly Predicate<Component> s_IsDisabledBehaviour = IsDisabledBehaviour;
        static readonly EventAction<Component> s_HorizontalInput = c => ((ILayoutSizeSource)c).CalculateHorizontalInput();
        static readonly EventAction<Component> s_VerticalInput = c => ((ILayoutSizeSource)c).CalculateVerticalInput();
        static readonly EventAction<Component> s_HorizontalLayout = c => ((ILayoutDriver)c).ApplyHorizontalLayout();
        static readonly EventAction<Component> s_VerticalLayout = c => ((ILayoutDriver)c).ApplyVerticalLayout();

        static LayoutRebuildTask()
        {
            RectTransform.reapplyDrivenProperties += OnDrivenPropertiesReapplied;
        }

        void Bind(RectTransform target)
        {
            m_Target = target;
            m_CachedHash = target.GetHashCode();
        }

        void Unbind()
        {
            m_Target = null;
            m_CachedHash = 0;
        }

        public Transform transform { get { return m_Target; } }

        public bool HasBeenDestroyed()
        {
            return m_Target == null;
        }

        public void Rebuild(RebuildPhase phase)
        {
            if (phase != RebuildPhase.Layout)
                return;
            CalculateInputs(m_Target, s_HorizontalInput);
            ApplyLayout(m_Target, s_HorizontalLayout);
            CalculateInputs(m_Target, s_VerticalInput);
            ApplyLayout(m_Target, s_VerticalLayout);
        }

        public void OnLayoutRebuilt()
        {
            s_Pool.Release(this);
        }

        public void OnGraphicRebuilt()
        {
        }

        // Two roots whose identity hashes collide still get a task each: the target is compared
        // too.
        public override bool Equals(object obj)
        {
            var other = obj as LayoutRebuildTask;
            return other != null && other.m_CachedHash == m_CachedHash && ReferenceEquals(other.m_Target, m_Target);
        }

        public override int GetHashCode()
        {
            return m_CachedHash;
        }

        public override string ToString()
        {
            return "Layout rebuild of " + m_Target;
        }

        // The entry every layout component calls when it becomes dirty: the rebuild is queued for
        // the outermost enabled container above rect, or for rect itself when it has a driver.
        public static void RequestRebuild(RectTransform rect)
        {
            if (rect == null || rect.gameObject == null)
                return;
            List<Component> components = TempListPool<Component>.Get();
            RectTransform root = rect;
            var parent = rect.parent as RectTransform;
            while (parent != null && parent.gameObject != null)
            {
                if (!HasEnabled(parent, typeof(ILayoutContainer), components))
                    break;
                root = parent;
                parent = parent.parent as RectTransform;
            }
            if (root != rect || HasEnabledDriver(rect, components))
                QueueRoot(root);
            TempListPool<Component>.Release(components);
        }

        // Whether something on rect can lay it out: an active and enabled layout driver.
        static bool HasEnabledDriver(RectTransform rect, List<Component> components)
        {
            return HasEnabled(rect, typeof(ILayoutDriver), components);
        }

        // Only an active and enabled behaviour counts; a component that is not a behaviour never.
        static bool HasEnabled(RectTransform rect, Type kind, List<Component> components)
        {
            rect.GetComponents(kind, components);
            for (int i = 0; i < components.Count; i++)
            {
                var behaviour = components[i] as Behaviour;
                if (behaviour != null && behaviour.isActiveAndEnabled)
                    return true;
            }
            return false;
        }

        public static void QueueRoot(RectTransform root)
        {
            if (root == null)
                return;
            LayoutRebuildTask task = s_Pool.Get();
            task.Bind(root);
            if (!CanvasRebuildRegistry.TryRegisterForLayoutRebuild(task))
                s_Pool.Release(task);
        }

        // The four walks at once, outside the registry.
        public static void RebuildNow(RectTransform root)
        {
            if (root == null)
                return;
            LayoutRebuildTask task = s_Pool.Get();
            task.Bind(root);
            try
            {
                task.Rebuild(RebuildPhase.Layout);
            }
            finally
            {
                s_Pool.Release(task);
            }
        }

        static void OnDrivenPropertiesReapplied(RectTransform driven)
        {
            RequestRebuild(driven);
        }

        // Post-order: the children's sizes are known when the parent computes its own.
        static void CalculateInputs(RectTransform rect, EventAction<Component> action)
        {
            if (rect == null)
                return;
            List<Component> components = TempListPool<Component>.Get();
            rect.GetComponents(typeof(ILayoutSizeSource), components);
            RemoveDisabledBehaviours(components);
            if (components.Count == 0 && rect.GetComponent(typeof(ILayoutContainer)) == null)
            {
                TempListPool<Component>.Release(components);
                return;
            }
            for (int i = 0; i < rect.childCount; i++)
                CalculateInputs(rect.GetChild(i) as RectTransform, action);
            for (int i = 0; i < components.Count; i++)
                action(components[i]);
            TempListPool<Component>.Release(components);
        }

        // Pre-order: a parent places its children before they place theirs. An object without an
        // enabled driver hides its subtree.
        static void ApplyLayout(RectTransform rect, EventAction<Component> action)
        {
            if (rect == null)
                return;
            List<Component> components = TempListPool<Component>.Get();
            rect.GetComponents(typeof(ILayoutDriver), components);
            RemoveDisabledBehaviours(components);
            if (components.Count > 0)
            {
                for (int i = 0; i < components.Count; i++)
                {
                    if (components[i] is ILayoutSelfDriver)
                        action(components[i]);
                }
                for (int i = 0; i < components.Count; i++)
                {
                    if (!(components[i] is ILayoutSelfDriver))
                        action(components[i]);
                }
                for (int i = 0; i < rect.childCount; i++)
                    ApplyLayout(rect.GetChild(i) as RectTransform, action);
            }
            TempListPool<Component>.Release(components);
        }

        static bool IsDisabledBehaviour(Component component)
        {
            var behaviour = component as Behaviour;
            return behaviour != null && !behaviour.isActiveAndEnabled;
        }

        internal static void RemoveDisabledBehaviours(List<Component> components)
        {
            components.RemoveAll(s_IsDisabledBehaviour);
        }

        // For the tests: the tasks waiting in the pool, and whether a rebuild of rect is queued.
        internal static int pooledCount { get { return s_Pool.countInactive; } }
        internal static int heldCount { get { return s_Pool.countActive; } }

        // A task whose hash is given, as if the target's identity hash had that value.
        internal static LayoutRebuildTask BoundForTest(RectTransform target, int hash)
        {
            var task = new LayoutRebuildTask();
            task.m_Target = target;
            task.m_CachedHash = hash;
            return task;
        }

        internal static bool IsRequested(RectTransform rect)
        {
            if (rect == null)
                return false;
            var probe = new LayoutRebuildTask();
            probe.Bind(rect);
            return CanvasRebuildRegistry.IsQueuedForLayout(probe);
        }

        internal static int requestCount { get { return CanvasRebuildRegistry.CountQueuedForLayout(e => e is LayoutRebuildTask && !e.HasBeenDestroyed()); } }
    }
}
