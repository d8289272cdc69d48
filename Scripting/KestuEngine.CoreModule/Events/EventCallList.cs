using System.Collections.Generic;
using System.Reflection;

namespace KestuEngine.Events
{
    // The calls of one event: persistent ones first, then runtime ones. The execution list is one
    // list object for the event's life, refilled in place only when a change asks for it, so an
    // invocation that is under way sees a rebuild made by a nested one.
    internal class EventCallList
    {
        readonly List<EventCallBase> m_Persistent = new List<EventCallBase>();
        readonly List<EventCallBase> m_Runtime = new List<EventCallBase>();
        readonly List<EventCallBase> m_Executing = new List<EventCallBase>();
        bool m_NeedsRebuild = true;

        public void AddPersistentCall(EventCallBase call)
        {
            m_Persistent.Add(call);
            m_NeedsRebuild = true;
        }

        public void AddRuntimeCall(EventCallBase call)
        {
            m_Runtime.Add(call);
            m_NeedsRebuild = true;
        }

        // Every duplicate of a matching listener goes; the list is marked even when none matched.
        public void RemoveRuntimeCalls(object targetObj, MethodInfo method)
        {
            var toRemove = new List<EventCallBase>();
            for (int i = 0; i < m_Runtime.Count; i++)
            {
                if (m_Runtime[i].Matches(targetObj, method))
                    toRemove.Add(m_Runtime[i]);
            }
            m_Runtime.RemoveAll(call => toRemove.Contains(call));
            m_NeedsRebuild = true;
        }

        public void ClearPersistentCalls()
        {
            m_Persistent.Clear();
            m_NeedsRebuild = true;
        }

        public List<EventCallBase> GetExecutionList()
        {
            if (m_NeedsRebuild)
            {
                m_Executing.Clear();
                m_Executing.AddRange(m_Persistent);
                m_Executing.AddRange(m_Runtime);
                m_NeedsRebuild = false;
            }
            return m_Executing;
        }
    }
}
