using System;

namespace KestuEngine.UI
{
    // How navigation leaves a selectable: not at all, automatically along one or both axes, or
    // to explicitly named neighbours. A plain value, copied on assignment.
    [Serializable]
    public struct Navigation : IEquatable<Navigation>
    {
        // Horizontal and Vertical are bits: Automatic holds both. Explicit searches nothing.
        public enum Mode
        {
            None = 0,
            Horizontal = 1,
            Vertical = 2,
            Automatic = 3,
            Explicit = 4,
        }

        [SerializeField] Mode m_Mode;
        [SerializeField] Selectable m_SelectOnUp;
        [SerializeField] Selectable m_SelectOnDown;
        [SerializeField] Selectable m_SelectOnLeft;
        [SerializeField] Selectable m_SelectOnRight;

        public Mode mode { get { return m_Mode; } set { m_Mode = value; } }
        public Selectable selectOnUp { get { return m_SelectOnUp; } set { m_SelectOnUp = value; } }
        public Selectable selectOnDown { get { return m_SelectOnDown; } set { m_SelectOnDown = value; } }
        public Selectable selectOnLeft { get { return m_SelectOnLeft; } set { m_SelectOnLeft = value; } }
        public Selectable selectOnRight { get { return m_SelectOnRight; } set { m_SelectOnRight = value; } }

        // Automatic, with no neighbours named.
        public static Navigation AutoValue
        {
            get { return new Navigation { m_Mode = Mode.Automatic }; }
        }

        // A destroyed neighbour equals none.
        public bool Equals(Navigation other)
        {
            return mode == other.mode && selectOnUp == other.selectOnUp && selectOnDown == other.selectOnDown && selectOnLeft == other.selectOnLeft &&
                selectOnRight == other.selectOnRight;
        }
    }
}
