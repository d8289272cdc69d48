using System;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // A selectable that is checked or not, shown by the alpha of its check mark. In a group,
    // checking it unchecks the other members.
    [AddComponentMenu("UI/Toggle", 31)]
    public class Toggle : Selectable, PointerClickReceiver, SubmitReceiver, IRebuildable
    {
        public enum MarkTransition
        {
            Snap = 0,
            CrossFade = 1,
        }

        [Serializable]
        public class ToggledEvent : KestuEvent<bool> {}

        const float kMarkFadeDuration = 0.1f;

        public MarkTransition markTransition = MarkTransition.CrossFade;
        public Graphic checkMark;
        [SerializeField] ToggleGroup m_OwningGroup;
        public ToggledEvent toggledEvent = new ToggledEvent();
        [Tooltip("Is the toggle currently on or off?")]
        [SerializeField] bool m_IsChecked;

        protected Toggle()
        {
        }

        public ToggleGroup owningGroup
        {
            get { return m_OwningGroup; }
            set
            {
                JoinGroup(value, true);
                PlayMarkEffect(true);
            }
        }

        public bool isChecked
        {
            get { return m_IsChecked; }
            set { SetChecked(value, true); }
        }

        public void SetChecked(bool value)
        {
            SetChecked(value, true);
        }

        // In a group, a toggle that is checked, or the last one of a group that must keep one
        // checked, stays checked and unchecks the others (each announcing false first).
        public void SetChecked(bool value, bool notify)
        {
            if (m_IsChecked == value)
                return;
            m_IsChecked = value;
            if (m_OwningGroup != null && IsLive())
            {
                if (m_IsChecked || (!m_OwningGroup.AnyChecked() && !m_OwningGroup.allowAllOff))
                {
                    m_IsChecked = true;
                    m_OwningGroup.NotifyCheckedOn(this);
                }
            }
            PlayMarkEffect(markTransition == MarkTransition.Snap);
            if (!notify)
                return;
            UISystemProfilerApi.AddMarker(UITexts.ToggleValueMarker, this);
            toggledEvent.Invoke(m_IsChecked);
        }

        public void PlayMarkEffect(bool instant)
        {
            if (checkMark == null)
                return;
            checkMark.FadeAlpha(m_IsChecked ? 1f : 0f, instant ? 0f : kMarkFadeDuration, true);
        }

        public void FlipChecked()
        {
            if (!IsLive() || !IsInteractive())
                return;
            SetChecked(!m_IsChecked, true);
        }

        // Leaves the previous group, joins the new one while enabled, and a checked toggle
        // moving to another group unchecks that group's members.
        void JoinGroup(ToggleGroup newGroup, bool assign)
        {
            ToggleGroup previous = m_OwningGroup;
            if (previous != null)
                previous.RemoveMember(this);
            if (assign)
                m_OwningGroup = newGroup;
            if (newGroup != null && IsLive())
                newGroup.AddMember(this);
            if (newGroup != null && newGroup != previous && m_IsChecked && IsLive())
                newGroup.NotifyCheckedOn(this);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            JoinGroup(m_OwningGroup, false);
            PlayMarkEffect(true);
        }

        // The group reference is kept: enabling again rejoins it.
        protected override void OnDisable()
        {
            JoinGroup(null, false);
            base.OnDisable();
        }

        protected override void Start()
        {
            PlayMarkEffect(true);
        }

        // An animation that flipped the checked state goes through the group and the event.
        protected override void OnDidApplyAnimationProperties()
        {
            if (checkMark != null)
            {
                bool wasChecked = !Mathf.Approximately(checkMark.canvasRenderer.GetColor().a, 0f);
                if (m_IsChecked != wasChecked)
                {
                    m_IsChecked = wasChecked;
                    SetChecked(!wasChecked, true);
                }
            }
            base.OnDidApplyAnimationProperties();
        }

        public virtual void HandlePointerClick(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            FlipChecked();
        }

        public virtual void HandleSubmit(UIEventArgs args)
        {
            FlipChecked();
        }

        public virtual void Rebuild(RebuildPhase phase)
        {
        }

        public virtual void OnLayoutRebuilt()
        {
        }

        public virtual void OnGraphicRebuilt()
        {
        }

        public virtual bool HasBeenDestroyed()
        {
            return IsNativeDestroyed();
        }
    }
}
