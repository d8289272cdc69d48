using System.Collections.Generic;
using KestuEngine.Events;

namespace KestuEngine.UI
{
    // Elements handed out and taken back for reuse, so per-frame work makes no garbage.
    internal class RecyclePool<T> where T : new()
    {
        readonly Stack<T> m_Stack = new Stack<T>();
        readonly EventAction<T> m_ActionOnGet;
        readonly EventAction<T> m_ActionOnRelease;

        public int countAll { get; private set; }
        public int countActive { get { return countAll - countInactive; } }
        public int countInactive { get { return m_Stack.Count; } }

        public RecyclePool(EventAction<T> actionOnGet, EventAction<T> actionOnRelease)
        {
            m_ActionOnGet = actionOnGet;
            m_ActionOnRelease = actionOnRelease;
        }

        public T Get()
        {
            T element;
            if (m_Stack.Count == 0)
            {
                element = new T();
                countAll++;
            }
            else
            {
                element = m_Stack.Pop();
            }
            if (m_ActionOnGet != null)
                m_ActionOnGet(element);
            return element;
        }

        // Giving back the element that was given back last is reported, and the element still goes
        // on the stack: two later gets then hand out the same element twice.
        public void Release(T element)
        {
            if (m_Stack.Count > 0 && ReferenceEquals(m_Stack.Peek(), element))
                Debug.LogError(UITexts.DoubleRelease);
            if (m_ActionOnRelease != null)
                m_ActionOnRelease(element);
            m_Stack.Push(element);
        }
    }

    // Lists of T for temporary use; a list is cleared when it comes back.
    internal static class TempListPool<T>
    {
        static readonly RecyclePool<List<T>> s_ListPool = new RecyclePool<List<T>>(null, Clear);

        static void Clear(List<T> list)
        {
            list.Clear();
        }

        public static List<T> Get()
        {
            return s_ListPool.Get();
        }

        public static void Release(List<T> toRelease)
        {
            s_ListPool.Release(toRelease);
        }

        // Lists handed out and not yet given back.
        internal static int countActive { get { return s_ListPool.countActive; } }
    }
}
