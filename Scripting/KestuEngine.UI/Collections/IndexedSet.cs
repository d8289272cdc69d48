using System;
using System.Collections;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A set of unique items in a list, each mapped to its index: adding, finding and removing are
    // constant-time because removal moves the last item into the hole. The order is not kept.
    internal class IndexedSet<T> : IList<T>
    {
        readonly List<T> m_List = new List<T>();
        readonly Dictionary<T, int> m_Dictionary = new Dictionary<T, int>();

        // The item must be absent: the dictionary refuses a duplicate with its argument exception.
        public void Add(T item)
        {
            m_Dictionary.Add(item, m_List.Count);
            m_List.Add(item);
        }

        public bool AddUnique(T item)
        {
            if (m_Dictionary.ContainsKey(item))
                return false;
            Add(item);
            return true;
        }

        public bool Remove(T item)
        {
            int index;
            if (!m_Dictionary.TryGetValue(item, out index))
                return false;
            RemoveAt(index);
            return true;
        }

        public void RemoveAt(int index)
        {
            T item = m_List[index];
            m_Dictionary.Remove(item);
            int last = m_List.Count - 1;
            if (index != last)
            {
                T moved = m_List[last];
                m_List[index] = moved;
                m_Dictionary[moved] = index;
            }
            m_List.RemoveAt(last);
        }

        public bool Contains(T item)
        {
            return m_Dictionary.ContainsKey(item);
        }

        public int IndexOf(T item)
        {
            int index;
            return m_Dictionary.TryGetValue(item, out index) ? index : -1;
        }

        public T this[int index]
        {
            get { return m_List[index]; }
            // A value present at another index is refused before anything changes, so the list
            // and the map never disagree.
            set
            {
                T old = m_List[index];
                if (!EqualityComparer<T>.Default.Equals(old, value))
                {
                    m_Dictionary.Add(value, index);
                    m_Dictionary.Remove(old);
                }
                m_List[index] = value;
            }
        }

        public int Count { get { return m_List.Count; } }

        public bool IsReadOnly { get { return false; } }

        public void Clear()
        {
            m_List.Clear();
            m_Dictionary.Clear();
        }

        public void CopyTo(T[] array, int arrayIndex)
        {
            m_List.CopyTo(array, arrayIndex);
        }

        // A removed item's place takes the former last item, which is tested next. Removed by
        // index, so an item whose equality disagrees with its hash cannot stall the walk.
        public void RemoveAll(Predicate<T> match)
        {
            int i = 0;
            while (i < m_List.Count)
            {
                if (match(m_List[i]))
                    RemoveAt(i);
                else
                    i++;
            }
        }

        public void Sort(Comparison<T> sortLayoutFunction)
        {
            m_List.Sort(sortLayoutFunction);
            for (int i = 0; i < m_List.Count; i++)
                m_Dictionary[m_List[i]] = i;
        }

        public void Insert(int index, T item)
        {
            throw new NotSupportedException(UITexts.InsertNotSupported);
        }

        public IEnumerator<T> GetEnumerator()
        {
            throw new NotImplementedException(UITexts.EnumerationNotSupported);
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }
    }
}
