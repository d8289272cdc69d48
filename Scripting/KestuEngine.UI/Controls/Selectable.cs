using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The interactive base of the canvas controls: a selection state kept from pointer and
    // selection events, shown by a colour tint, a sprite swap or animator triggers.
    [AddComponentMenu("UI/Selectable")]
    [DisallowMultipleComponent]
    public class Selectable : UIComponentBehaviour, MoveReceiver, PointerPressReceiver, PointerReleaseReceiver,
        PointerEnterReceiver, PointerExitReceiver, SelectReceiver, DeselectReceiver
    {
        public enum Transition
        {
            None = 0,
            ColorTint = 1,
            SpriteSwap = 2,
            Animation = 3,
        }

        protected enum SelectionState
        {
            Normal = 0,
            Highlighted = 1,
            Pressed = 2,
            Disabled = 3,
        }

        static readonly List<Selectable> s_EnabledSelectables = new List<Selectable>();

        [FormerlySerializedAs("navigation")]
        [SerializeField] Navigation m_Navigation = Navigation.AutoValue;
        [FormerlySerializedAs("transition")]
        [SerializeField] Transition m_Transition = Transition.ColorTint;
        [FormerlySerializedAs("colors")]
        [SerializeField] TransitionColors m_Colors = TransitionColors.defaultColorBlock;
        [FormerlySerializedAs("spriteState")]
        [SerializeField] SpriteState m_SpriteState;
        [FormerlySerializedAs("animationTriggers")]
        [SerializeField] TransitionTriggers m_AnimationTriggers = new TransitionTriggers();
        [Tooltip("Can the Selectable be interacted with?")]
        [SerializeField] bool m_Interactable = true;
        [FormerlySerializedAs("highlightGraphic")]
        [FormerlySerializedAs("m_HighlightGraphic")]
        [SerializeField] Graphic m_TargetGraphic;

        bool m_GroupsAllowInteraction = true;
        SelectionState m_CurrentSelectionState;
        readonly List<CanvasGroup> m_CanvasGroupCache = new List<CanvasGroup>();

        protected Selectable()
        {
        }

        public static List<Selectable> allSelectables { get { return s_EnabledSelectables; } }

        protected bool isPointerInside { get; set; }
        protected bool isPointerDown { get; set; }
        protected bool hasSelection { get; set; }

        public Navigation navigation
        {
            get { return m_Navigation; }
            set { m_Navigation = value; OnSetProperty(); }
        }

        public Transition transition
        {
            get { return m_Transition; }
            set { if (m_Transition != value) { m_Transition = value; OnSetProperty(); } }
        }

        public TransitionColors colors
        {
            get { return m_Colors; }
            set { if (m_Colors != value) { m_Colors = value; OnSetProperty(); } }
        }

        public SpriteState spriteState
        {
            get { return m_SpriteState; }
            set { if (!m_SpriteState.Equals(value)) { m_SpriteState = value; OnSetProperty(); } }
        }

        public TransitionTriggers animationTriggers
        {
            get { return m_AnimationTriggers; }
            set { if (!ReferenceEquals(m_AnimationTriggers, value)) { m_AnimationTriggers = value; OnSetProperty(); } }
        }

        public Graphic targetGraphic
        {
            get { return m_TargetGraphic; }
            set { if (m_TargetGraphic != value) { m_TargetGraphic = value; OnSetProperty(); } }
        }

        public Image image
        {
            get { return m_TargetGraphic as Image; }
            set { targetGraphic = value; }
        }

        public Animator animator { get { return GetComponent<Animator>(); } }

        // A control made non-interactable lets go of the selection.
        public bool interactable
        {
            get { return m_Interactable; }
            set
            {
                if (m_Interactable == value)
                    return;
                m_Interactable = value;
                EventSystem system = EventSystem.PrimarySystem;
                if (!m_Interactable && system != null && system.selectedObject == gameObject)
                    system.SetSelection(null);
                if (m_Interactable)
                    m_CurrentSelectionState = ComputeSelectionState(null);
                OnSetProperty();
            }
        }

        protected SelectionState currentSelectionState { get { return m_CurrentSelectionState; } }

        public virtual bool IsInteractable()
        {
            return m_GroupsAllowInteraction && m_Interactable;
        }

        protected bool IsPressed()
        {
            return IsLive() && isPointerInside && isPointerDown;
        }

        protected override void Awake()
        {
            if (m_TargetGraphic == null)
                m_TargetGraphic = GetComponent<Graphic>();
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            s_EnabledSelectables.Add(this);
            m_CurrentSelectionState = hasSelection ? SelectionState.Highlighted : SelectionState.Normal;
            RefreshCanvasGroupPermission(false);
            ApplyCurrentState(true);
        }

        protected override void OnDisable()
        {
            s_EnabledSelectables.Remove(this);
            InstantClearState();
            base.OnDisable();
        }

        protected override void OnCanvasGroupChanged()
        {
            RefreshCanvasGroupPermission(true);
        }

        protected override void OnTransformParentChanged()
        {
            base.OnTransformParentChanged();
            RefreshCanvasGroupPermission(true);
        }

        protected override void OnDidApplyAnimationProperties()
        {
            OnSetProperty();
        }

        void RefreshCanvasGroupPermission(bool applyChange)
        {
            bool allow = true;
            Transform t = transform;
            while (t != null)
            {
                t.GetComponents(m_CanvasGroupCache);
                bool stop = false;
                for (int i = 0; i < m_CanvasGroupCache.Count; i++)
                {
                    if (!m_CanvasGroupCache[i].interactable)
                    {
                        allow = false;
                        stop = true;
                    }
                    if (m_CanvasGroupCache[i].ignoreParentGroups)
                        stop = true;
                }
                if (stop)
                    break;
                t = t.parent;
            }
            if (allow == m_GroupsAllowInteraction)
                return;
            m_GroupsAllowInteraction = allow;
            if (applyChange)
                OnSetProperty();
        }

        void OnSetProperty()
        {
            ApplyCurrentState(false);
        }

        protected virtual void InstantClearState()
        {
            isPointerInside = false;
            isPointerDown = false;
            hasSelection = false;
            switch (m_Transition)
            {
                case Transition.ColorTint:
                    StartColorTween(Color.white, true);
                    break;
                case Transition.SpriteSwap:
                    DoSpriteSwap(null);
                    break;
                case Transition.Animation:
                    TriggerAnimation(m_AnimationTriggers.normalTrigger);
                    break;
            }
        }

        protected virtual void DoStateTransition(SelectionState state, bool instant)
        {
            if (!gameObject.activeInHierarchy)
                return;
            Color tintColor;
            Sprite transitionSprite;
            string triggerName;
            switch (state)
            {
                case SelectionState.Normal:
                    tintColor = m_Colors.normalColor;
                    transitionSprite = null;
                    triggerName = m_AnimationTriggers.normalTrigger;
                    break;
                case SelectionState.Highlighted:
                    tintColor = m_Colors.highlightedColor;
                    transitionSprite = m_SpriteState.highlightedSprite;
                    triggerName = m_AnimationTriggers.highlightedTrigger;
                    break;
                case SelectionState.Pressed:
                    tintColor = m_Colors.pressedColor;
                    transitionSprite = m_SpriteState.pressedSprite;
                    triggerName = m_AnimationTriggers.pressedTrigger;
                    break;
                case SelectionState.Disabled:
                    tintColor = m_Colors.disabledColor;
                    transitionSprite = m_SpriteState.disabledSprite;
                    triggerName = m_AnimationTriggers.disabledTrigger;
                    break;
                default:
                    tintColor = Color.black;
                    transitionSprite = null;
                    triggerName = string.Empty;
                    break;
            }
            switch (m_Transition)
            {
                case Transition.ColorTint:
                    StartColorTween(tintColor * m_Colors.colorMultiplier, instant);
                    break;
                case Transition.SpriteSwap:
                    DoSpriteSwap(transitionSprite);
                    break;
                case Transition.Animation:
                    TriggerAnimation(triggerName);
                    break;
            }
        }

        void StartColorTween(Color targetColor, bool instant)
        {
            if (m_TargetGraphic == null)
                return;
            m_TargetGraphic.FadeColour(targetColor, instant ? 0f : m_Colors.fadeDuration, true, true);
        }

        void DoSpriteSwap(Sprite newSprite)
        {
            Image target = image;
            if (target == null)
                return;
            target.overrideSprite = newSprite;
        }

        void TriggerAnimation(string triggername)
        {
            Animator current = animator;
            if (m_Transition != Transition.Animation || current == null || !current.isActiveAndEnabled || !current.hasBoundPlayables
                || string.IsNullOrEmpty(triggername))
                return;
            current.ResetTrigger(m_AnimationTriggers.normalTrigger);
            current.ResetTrigger(m_AnimationTriggers.pressedTrigger);
            current.ResetTrigger(m_AnimationTriggers.highlightedTrigger);
            current.ResetTrigger(m_AnimationTriggers.disabledTrigger);
            current.SetTrigger(triggername);
        }

        bool ShouldHighlight(EventArgsBase input)
        {
            if (!IsLive() || IsPressed())
                return false;
            bool selected = hasSelection;
            PointerEventArgs pointer = input as PointerEventArgs;
            if (pointer != null)
            {
                GameObject pressed = pointer.pressTarget;
                selected |= (isPointerDown && !isPointerInside && pressed == gameObject)
                    || (!isPointerDown && isPointerInside && pressed == gameObject)
                    || (!isPointerDown && isPointerInside && pressed == null);
            }
            else
            {
                selected |= isPointerInside;
            }
            return selected;
        }

        SelectionState ComputeSelectionState(EventArgsBase input)
        {
            if (IsPressed())
                return SelectionState.Pressed;
            return ShouldHighlight(input) ? SelectionState.Highlighted : SelectionState.Normal;
        }

        void ApplyCurrentState(bool instant)
        {
            SelectionState state = m_CurrentSelectionState;
            if (IsLive() && !IsInteractable())
                state = SelectionState.Disabled;
            DoStateTransition(state, instant);
        }

        protected void UpdateSelectionState(EventArgsBase input)
        {
            m_CurrentSelectionState = ComputeSelectionState(input);
        }

        void EvaluateAndTransitionToSelectionState(EventArgsBase input)
        {
            if (!IsLive() || !IsInteractable())
                return;
            UpdateSelectionState(input);
            ApplyCurrentState(false);
        }

        public virtual void HandleMove(MoveEventArgs args)
        {
        }

        public virtual void HandlePointerPress(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            EventSystem system = EventSystem.PrimarySystem;
            if (IsInteractable() && m_Navigation.mode != Navigation.Mode.None && system != null)
                system.SetSelection(gameObject, args);
            isPointerDown = true;
            EvaluateAndTransitionToSelectionState(args);
        }

        public virtual void HandlePointerRelease(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            isPointerDown = false;
            EvaluateAndTransitionToSelectionState(args);
        }

        public virtual void HandlePointerEnter(PointerEventArgs args)
        {
            isPointerInside = true;
            EvaluateAndTransitionToSelectionState(args);
        }

        public virtual void HandlePointerExit(PointerEventArgs args)
        {
            isPointerInside = false;
            EvaluateAndTransitionToSelectionState(args);
        }

        public virtual void HandleSelect(UIEventArgs args)
        {
            hasSelection = true;
            EvaluateAndTransitionToSelectionState(args);
        }

        public virtual void HandleDeselect(UIEventArgs args)
        {
            hasSelection = false;
            EvaluateAndTransitionToSelectionState(args);
        }

        // The state the control is shown in, as a transition from the current look.
        protected void TransitionTo(SelectionState state, bool instant)
        {
            DoStateTransition(state, instant);
        }

        public virtual void Select()
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system == null || system.isSelecting)
                return;
            system.SetSelection(gameObject);
        }
    }
}
