using System;

namespace KestuEngine.UI
{
    // Plain layout sizes for the object it sits on, or its removal from its parent's layout. A
    // negative size sets nothing; the answers count with priority 1 by default.
    [AddComponentMenu("Layout/Layout Element")]
    public class LayoutElement : UIComponentBehaviour, ILayoutSizeSource, ILayoutExclusion
    {
        [SerializeField] bool m_Excluded = false;
        [SerializeField] float m_MinimumWidth = -1f;
        [SerializeField] float m_MinimumHeight = -1f;
        [SerializeField] float m_DesiredWidth = -1f;
        [SerializeField] float m_DesiredHeight = -1f;
        [SerializeField] float m_StretchWidth = -1f;
        [SerializeField] float m_StretchHeight = -1f;
        [SerializeField] int m_Priority = 1;

        protected LayoutElement()
        {
        }

        public bool IgnoresLayout { get { return m_Excluded; } set { Set(ref m_Excluded, value); } }
        public float MinimumWidth { get { return m_MinimumWidth; } set { SetSize(ref m_MinimumWidth, value, "MinimumWidth"); } }
        public float MinimumHeight { get { return m_MinimumHeight; } set { SetSize(ref m_MinimumHeight, value, "MinimumHeight"); } }
        public float PreferredWidth { get { return m_DesiredWidth; } set { SetSize(ref m_DesiredWidth, value, "PreferredWidth"); } }
        public float PreferredHeight { get { return m_DesiredHeight; } set { SetSize(ref m_DesiredHeight, value, "PreferredHeight"); } }
        public float FlexibleWidth { get { return m_StretchWidth; } set { SetSize(ref m_StretchWidth, value, "FlexibleWidth"); } }
        public float FlexibleHeight { get { return m_StretchHeight; } set { SetSize(ref m_StretchHeight, value, "FlexibleHeight"); } }
        public int LayoutPriority { get { return m_Priority; } set { Set(ref m_Priority, value); } }

        // Nothing is computed: the answers are the settings.
        public virtual void CalculateHorizontalInput() {}
        public virtual void CalculateVerticalInput() {}

        // A size that is not a finite number would spread through every rect of the layout.
        void SetSize(ref float field, float value, string setting)
        {
            if (float.IsNaN(value) || float.IsInfinity(value))
            {
                Debug.LogError(string.Format(UITexts.NonFiniteLayoutValue, setting, value), this);
                return;
            }
            Set(ref field, value);
        }

        void Set<T>(ref T field, T value) where T : IEquatable<T>
        {
            if (field.Equals(value))
                return;
            field = value;
            MarkLayoutDirty();
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            MarkLayoutDirty();
        }

        // Before the base hook, while the element still counts as live.
        protected override void OnDisable()
        {
            MarkLayoutDirty();
            base.OnDisable();
        }

        protected override void OnTransformParentChanged()
        {
            MarkLayoutDirty();
        }

        protected override void OnDidApplyAnimationProperties()
        {
            MarkLayoutDirty();
        }

        protected override void OnBeforeTransformParentChanged()
        {
            MarkLayoutDirty();
        }

        protected void MarkLayoutDirty()
        {
            if (!IsLive())
                return;
            var rect = transform as RectTransform;
            if (rect != null)
                LayoutRebuildTask.RequestRebuild(rect);
        }
    }
}
