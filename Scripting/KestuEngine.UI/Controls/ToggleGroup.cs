using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Makes its toggles exclusive: at most one checked, and exactly one unless all may be off.
    [AddComponentMenu("UI/Toggle Group", 32)]
    [DisallowMultipleComponent]
    public class ToggleGroup : UIComponentBehaviour
    {
        [SerializeField] bool m_AllowAllOff = false;

        readonly List<Toggle> m_Members = new List<Toggle>();

        protected ToggleGroup()
        {
        }

        public bool allowAllOff
        {
            get { return m_AllowAllOff; }
            set { m_AllowAllOff = value; }
        }

        // The members in the order they joined.
        public IList<Toggle> members { get { return m_Members.AsReadOnly(); } }

        public void AddMember(Toggle toggle)
        {
            if (toggle != null && !m_Members.Contains(toggle))
                m_Members.Add(toggle);
        }

        public void RemoveMember(Toggle toggle)
        {
            m_Members.Remove(toggle);
        }

        // Unchecks every other member, in order; a toggle that is not a member changes nothing.
        public void NotifyCheckedOn(Toggle toggle)
        {
            if (toggle == null || !m_Members.Contains(toggle))
                throw new ArgumentException(string.Format(UITexts.ToggleNotInGroup, toggle, this));
            for (int i = 0; i < m_Members.Count; i++)
            {
                if (m_Members[i] == toggle)
                    continue;
                m_Members[i].SetChecked(false, true);
            }
        }

        public bool AnyChecked()
        {
            Toggle first = m_Members.Find(member => member.isChecked);
            return first != null;
        }

        public IEnumerable<Toggle> CheckedMembers()
        {
            for (int i = 0; i < m_Members.Count; i++)
            {
                if (m_Members[i].isChecked)
                    yield return m_Members[i];
            }
        }

        // Even a group that must keep one checked ends with none.
        public void UncheckAll()
        {
            bool keep = m_AllowAllOff;
            m_AllowAllOff = true;
            for (int i = 0; i < m_Members.Count; i++)
                m_Members[i].SetChecked(false, true);
            m_AllowAllOff = keep;
        }
    }
}
