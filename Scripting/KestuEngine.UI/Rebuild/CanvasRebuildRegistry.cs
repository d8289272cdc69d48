using System;

namespace KestuEngine.UI
{
    // The steps of a rebuild pass: the layout pass runs the first three, the graphic pass the
    // last two.
    public enum RebuildPhase
    {
        BeforeLayout = 0,
        Layout = 1,
        AfterLayout = 2,
        BeforeRender = 3,
        LateBeforeRender = 4,
        MaxUpdateValue = 5,
    }

    // Anything the rebuild registry can queue.
    public interface IRebuildable
    {
        void Rebuild(RebuildPhase phase);
        Transform transform { get; }
        void OnLayoutRebuilt();
        void OnGraphicRebuilt();
        bool HasBeenDestroyed();
    }

    // The one place where UI elements ask to be rebuilt and are rebuilt: once per frame, from the
    // canvases' will-render event, a layout pass, the clip providers, then a graphic pass. Any
    // number of changes in a frame cost each element one rebuild per phase.
    public class CanvasRebuildRegistry
    {
        static CanvasRebuildRegistry s_Instance;
        static readonly Comparison<IRebuildable> s_SortLayoutFunction = CompareLayoutDepth;

        bool m_InLayoutPass;
        bool m_InGraphicPass;
        readonly IndexedSet<IRebuildable> m_LayoutQueue = new IndexedSet<IRebuildable>();
        readonly IndexedSet<IRebuildable> m_GraphicQueue = new IndexedSet<IRebuildable>();

        protected CanvasRebuildRegistry()
        {
            Canvas.willRenderCanvases += PerformRebuildPasses;
        }

        public static CanvasRebuildRegistry instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new CanvasRebuildRegistry();
                return s_Instance;
            }
        }

        public static void RegisterForLayoutRebuild(IRebuildable element)
        {
            instance.InternalRegisterForLayoutRebuild(element);
        }

        public static bool TryRegisterForLayoutRebuild(IRebuildable element)
        {
            return instance.InternalRegisterForLayoutRebuild(element);
        }

        bool InternalRegisterForLayoutRebuild(IRebuildable element)
        {
            return m_LayoutQueue.AddUnique(element);
        }

        public static void RegisterForGraphicRebuild(IRebuildable element)
        {
            instance.InternalRegisterForGraphicRebuild(element);
        }

        public static bool TryRegisterForGraphicRebuild(IRebuildable element)
        {
            return instance.InternalRegisterForGraphicRebuild(element);
        }

        // Refused while the graphic pass runs: the element would be appended to the queue being
        // walked. It is queued again by its next change.
        bool InternalRegisterForGraphicRebuild(IRebuildable element)
        {
            if (m_InGraphicPass)
            {
                Debug.LogError(string.Format(UITexts.GraphicRegistrationDuringPass, element));
                return false;
            }
            return m_GraphicQueue.AddUnique(element);
        }

        // Each half is refused, with its error, only while its own pass runs.
        public static void UnregisterFromRebuild(IRebuildable element)
        {
            instance.InternalUnregisterFromLayoutRebuild(element);
            instance.InternalUnregisterFromGraphicRebuild(element);
        }

        void InternalUnregisterFromLayoutRebuild(IRebuildable element)
        {
            if (m_InLayoutPass)
            {
                Debug.LogError(string.Format(UITexts.UnregisterDuringPass, element));
                return;
            }
            element.OnLayoutRebuilt();
            m_LayoutQueue.Remove(element);
        }

        void InternalUnregisterFromGraphicRebuild(IRebuildable element)
        {
            if (m_InGraphicPass)
            {
                Debug.LogError(string.Format(UITexts.UnregisterDuringPass, element));
                return;
            }
            element.OnGraphicRebuilt();
            m_GraphicQueue.Remove(element);
        }

        // For the tests: whether an element equal to this one waits for the layout pass, and how
        // many waiting elements match.
        internal static bool IsQueuedForLayout(IRebuildable element)
        {
            return instance.m_LayoutQueue.Contains(element);
        }

        internal static int CountQueuedForLayout(Predicate<IRebuildable> match)
        {
            int count = 0;
            IndexedSet<IRebuildable> queue = instance.m_LayoutQueue;
            for (int i = 0; i < queue.Count; i++)
            {
                if (match(queue[i]))
                    count++;
            }
            return count;
        }

        public static bool IsRebuildingLayout() { return instance.m_InLayoutPass; }
        public static bool IsRebuildingGraphics() { return instance.m_InGraphicPass; }

        // An element that is not an engine object is always usable; a component only while its
        // native object lives.
        static bool IsUsableForRebuild(IRebuildable element)
        {
            if (element == null)
                return false;
            var component = element as Object;
            return ReferenceEquals(component, null) || component != null;
        }

        static int ParentDepth(Transform child)
        {
            if (child == null)
                return 0;
            int count = 0;
            for (Transform parent = child.parent; parent != null; parent = parent.parent)
                count++;
            return count;
        }

        static int CompareLayoutDepth(IRebuildable x, IRebuildable y)
        {
            return ParentDepth(x.transform) - ParentDepth(y.transform);
        }

        // Backwards, so that the last element moved into a hole is not skipped.
        void RemoveInvalidElements()
        {
            for (int i = m_LayoutQueue.Count - 1; i >= 0; --i)
            {
                IRebuildable item = m_LayoutQueue[i];
                if (item == null)
                {
                    m_LayoutQueue.RemoveAt(i);
                }
                else if (item.HasBeenDestroyed())
                {
                    m_LayoutQueue.RemoveAt(i);
                    item.OnLayoutRebuilt();
                }
            }
            for (int i = m_GraphicQueue.Count - 1; i >= 0; --i)
            {
                IRebuildable item = m_GraphicQueue[i];
                if (item == null)
                {
                    m_GraphicQueue.RemoveAt(i);
                }
                else if (item.HasBeenDestroyed())
                {
                    m_GraphicQueue.RemoveAt(i);
                    item.OnGraphicRebuilt();
                }
            }
        }

        // The count is read on every step: an element queued during the pass is rebuilt in the
        // phases that remain.
        static void RunPhases(IndexedSet<IRebuildable> queue, RebuildPhase first, RebuildPhase last)
        {
            for (int phase = (int)first; phase <= (int)last; phase++)
            {
                for (int j = 0; j < queue.Count; j++)
                {
                    IRebuildable element = queue[j];
                    try
                    {
                        if (IsUsableForRebuild(element))
                            element.Rebuild((RebuildPhase)phase);
                    }
                    catch (Exception e)
                    {
                        Debug.LogException(e, ContextOf(element));
                    }
                }
            }
        }

        // The element's transform names it in the log; a destroyed or failing one names nothing.
        static Object ContextOf(IRebuildable element)
        {
            try
            {
                return element.transform;
            }
            catch (Exception)
            {
                return null;
            }
        }

        // The flags and queues are reset even when a notification raises, so one failing element
        // cannot leave the registry refusing everything in later frames.
        void PerformRebuildPasses()
        {
            UISystemProfilerApi.BeginSample(UISystemProfilerApi.SampleType.Layout);
            try
            {
                RemoveInvalidElements();
                m_InLayoutPass = true;
                try
                {
                    m_LayoutQueue.Sort(s_SortLayoutFunction);
                    RunPhases(m_LayoutQueue, RebuildPhase.BeforeLayout, RebuildPhase.AfterLayout);
                    for (int i = 0; i < m_LayoutQueue.Count; ++i)
                        m_LayoutQueue[i].OnLayoutRebuilt();
                }
                finally
                {
                    m_LayoutQueue.Clear();
                    m_InLayoutPass = false;
                }

                ClipProviderRegistry.instance.ApplyAllClipping();

                m_InGraphicPass = true;
                try
                {
                    RunPhases(m_GraphicQueue, RebuildPhase.BeforeRender, RebuildPhase.LateBeforeRender);
                    for (int i = 0; i < m_GraphicQueue.Count; ++i)
                        m_GraphicQueue[i].OnGraphicRebuilt();
                }
                finally
                {
                    m_GraphicQueue.Clear();
                    m_InGraphicPass = false;
                }
            }
            finally
            {
                UISystemProfilerApi.EndSample(UISystemProfilerApi.SampleType.Layout);
            }
        }
    }
}
