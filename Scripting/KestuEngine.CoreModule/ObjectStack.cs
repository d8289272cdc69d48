using System;
using System.Collections.Generic;

namespace KestuEngine
{
    // A last-in-first-out collection of objects. Pop and Peek on an empty stack raise
    // InvalidOperationException.
    public sealed class ObjectStack
    {
        readonly List<object> m_Items = new List<object>();

        public int Count { get { return m_Items.Count; } }

        public void Clear()
        {
            m_Items.Clear();
        }

        public void Push(object item)
        {
            m_Items.Add(item);
        }

        public object Pop()
        {
            object top = Peek();
            m_Items.RemoveAt(m_Items.Count - 1);
            return top;
        }

        public object Peek()
        {
            if (m_Items.Count == 0)
                throw new InvalidOperationException("The stack is empty.");
            return m_Items[m_Items.Count - 1];
        }
    }
}
