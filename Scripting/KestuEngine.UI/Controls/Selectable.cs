using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The interactive base of the canvas controls: a selection state kept from pointer and
    // selection events, shown by a colour tint, a sprite swap or animator triggers, and a
    // neighbour in each direction for keyboard and controller navigation.
    [AddComponentMenu("UI/Selectable", 70)]
    [DisallowMultipleComponent]
    public class Selectable : UIComponentBehaviour, MoveReceiver, PointerPressReceiver, PointerReleaseReceiver,
        PointerEnterReceiver, PointerExitReceiver, SelectReceiver, DeselectReceiver
    {
        public enum Transition
        {
            NoTransition = 0,
            TintTransition = 1,
            SpriteTransition = 2,
            AnimationTransition = 3,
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
        [SerializeField] Transition m_Transition = Transition.TintTransition;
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

        bool m_CanvasGroupsAllow = true;
        SelectionState m_SelectionState;
        readonly List<CanvasGroup> m_CanvasGroupScratch = new List<CanvasGroup>();

        protected Selectable()
        {
        }

        // Every enabled selectable, in the order they were enabled: the navigation search's
        // candidates, earlier ones winning ties.
        public static List<Selectable> enabledSelectables { get { return s_EnabledSelectables; } }

        protected bool pointerInside { get; set; }
        protected bool pointerHeld { get; set; }
        protected bool holdsSelection { get; set; }

        public Navigation navigation
        {
            get { return m_Navigation; }
            set { if (PropertyChange.AssignValueIfChanged(ref m_Navigation, value)) OnPropertyChanged(); }
        }

        public Transition transition
        {
            get { return m_Transition; }
            set { if (PropertyChange.AssignValueIfChanged(ref m_Transition, value)) OnPropertyChanged(); }
        }

        public TransitionColors colors
        {
            get { return m_Colors; }
            set { if (PropertyChange.AssignValueIfChanged(ref m_Colors, value)) OnPropertyChanged(); }
        }

        public SpriteState spriteState
        {
            get { return m_SpriteState; }
            set { if (PropertyChange.AssignValueIfChanged(ref m_SpriteState, value)) OnPropertyChanged(); }
        }

        public TransitionTriggers animationTriggers
        {
            get { return m_AnimationTriggers; }
            set { if (PropertyChange.AssignReferenceIfChanged(ref m_AnimationTriggers, value)) OnPropertyChanged(); }
        }

        public Graphic highlightGraphic
        {
            get { return m_TargetGraphic; }
            set { if (PropertyChange.AssignReferenceIfChanged(ref m_TargetGraphic, value)) OnPropertyChanged(); }
        }

        public Image image
        {
            get { return m_TargetGraphic as Image; }
            set { highlightGraphic = value; }
        }

        public Animator animator { get { return GetComponent<Animator>(); } }

        // A control that can no longer be used lets go of the selection.
        public bool canInteract
        {
            get { return m_Interactable; }
            set
            {
                if (!PropertyChange.AssignValueIfChanged(ref m_Interactable, value))
                    return;
                EventSystem system = EventSystem.PrimarySystem;
                if (!m_Interactable && system != null && system.selectedObject == gameObject)
                    system.SetSelection(null);
                if (m_Interactable)
                    m_SelectionState = ComputeSelectionState(null);
                OnPropertyChanged();
            }
        }

        protected bool canvasGroupsAllow { get { return m_CanvasGroupsAllow; } }

        protected SelectionState selectionState { get { return m_SelectionState; } }

        public virtual bool IsInteractive()
        {
            return m_CanvasGroupsAllow && m_Interactable;
        }

        protected bool IsPressed()
        {
            return IsLive() && pointerInside && pointerHeld;
        }

        [Obsolete("Is Pressed no longer requires eventData", false)]
        protected bool IsPressed(EventArgsBase eventData)
        {
            return IsPressed();
        }

        protected override void Awake()
        {
            if (m_TargetGraphic == null)
                m_TargetGraphic = GetComponent<Graphic>();
        }

        // Canvas groups are read on enable too: a control enabled below a group that forbids
        // interaction is disabled from its first frame, before any group change is announced.
        protected override void OnEnable()
        {
            base.OnEnable();
            s_EnabledSelectables.Add(this);
            m_SelectionState = holdsSelection ? SelectionState.Highlighted : SelectionState.Normal;
            RefreshCanvasGroupPermission(false);
            ApplyCurrentState(true);
        }

        protected override void OnDisable()
        {
            s_EnabledSelectables.Remove(this);
            ClearStateInstantly();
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
            OnPropertyChanged();
        }

        // The nearest groups decide: one that forbids interaction, or one that ignores its
        // parents, ends the walk after its own level.
        void RefreshCanvasGroupPermission(bool applyChange)
        {
            bool allow = true;
            Transform level = transform;
            while (level != null)
            {
                level.GetComponents(m_CanvasGroupScratch);
                bool stop = false;
                for (int i = 0; i < m_CanvasGroupScratch.Count; i++)
                {
                    if (!m_CanvasGroupScratch[i].interactable)
                    {
                        allow = false;
                        stop = true;
                    }
                    if (m_CanvasGroupScratch[i].ignoreParentGroups)
                        stop = true;
                }
                m_CanvasGroupScratch.Clear();
                if (stop)
                    break;
                level = level.parent;
            }
            if (allow == m_CanvasGroupsAllow)
                return;
            m_CanvasGroupsAllow = allow;
            if (applyChange)
                OnPropertyChanged();
        }

        void OnPropertyChanged()
        {
            ApplyCurrentState(false);
        }

        protected virtual void ClearStateInstantly()
        {
            pointerInside = false;
            pointerHeld = false;
            holdsSelection = false;
            switch (m_Transition)
            {
                case Transition.TintTransition:
                    TweenColourTo(Color.white, true);
                    break;
                case Transition.SpriteTransition:
                    SwapSprite(null);
                    break;
                case Transition.AnimationTransition:
                    FireAnimationTrigger(m_AnimationTriggers.normalTrigger);
                    break;
            }
        }

        protected virtual void ApplyStateVisuals(SelectionState state, bool instant)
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
                case Transition.TintTransition:
                    TweenColourTo(tintColor * m_Colors.colorMultiplier, instant);
                    break;
                case Transition.SpriteTransition:
                    SwapSprite(transitionSprite);
                    break;
                case Transition.AnimationTransition:
                    FireAnimationTrigger(triggerName);
                    break;
            }
        }

        void TweenColourTo(Color targetColor, bool instant)
        {
            if (m_TargetGraphic == null)
                return;
            m_TargetGraphic.FadeColour(targetColor, instant ? 0f : m_Colors.fadeDuration, true, true);
        }

        void SwapSprite(Sprite newSprite)
        {
            Image target = image;
            if (target == null)
                return;
            target.overrideSprite = newSprite;
        }

        void FireAnimationTrigger(string triggerName)
        {
            Animator current = animator;
            if (m_Transition != Transition.AnimationTransition || current == null || !current.isActiveAndEnabled || !current.hasBoundPlayables
                || string.IsNullOrEmpty(triggerName))
                return;
            current.ResetTrigger(m_AnimationTriggers.normalTrigger);
            current.ResetTrigger(m_AnimationTriggers.pressedTrigger);
            current.ResetTrigger(m_AnimationTriggers.highlightedTrigger);
            current.ResetTrigger(m_AnimationTriggers.disabledTrigger);
            current.SetTrigger(triggerName);
        }

        // Held and dragged off, released over it, or hovered with nothing pressed: all keep or
        // give the highlighted look.
        bool ShouldHighlight(EventArgsBase input)
        {
            if (!IsLive() || IsPressed())
                return false;
            bool highlight = holdsSelection;
            PointerEventArgs pointer = input as PointerEventArgs;
            if (pointer != null)
            {
                GameObject pressed = pointer.pressTarget;
                highlight |= (pointerHeld && !pointerInside && pressed == gameObject)
                    || (!pointerHeld && pointerInside && pressed == gameObject)
                    || (!pointerHeld && pointerInside && pressed == null);
            }
            else
            {
                highlight |= pointerInside;
            }
            return highlight;
        }

        SelectionState ComputeSelectionState(EventArgsBase input)
        {
            if (IsPressed())
                return SelectionState.Pressed;
            return ShouldHighlight(input) ? SelectionState.Highlighted : SelectionState.Normal;
        }

        void ApplyCurrentState(bool instant)
        {
            SelectionState state = m_SelectionState;
            if (IsLive() && !IsInteractive())
                state = SelectionState.Disabled;
            ApplyStateVisuals(state, instant);
        }

        void EvaluateAndApplyState(EventArgsBase input)
        {
            if (!IsLive() || !IsInteractive())
                return;
            m_SelectionState = ComputeSelectionState(input);
            ApplyCurrentState(false);
        }

        public virtual void TakeSelection()
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system == null || system.isSelecting)
                return;
            system.SetSelection(gameObject);
        }

        public virtual Selectable FindNeighbourLeft()
        {
            return FindNeighbour(m_Navigation.selectOnLeft, Navigation.Mode.Horizontal, Vector3.left);
        }

        public virtual Selectable FindNeighbourRight()
        {
            return FindNeighbour(m_Navigation.selectOnRight, Navigation.Mode.Horizontal, Vector3.right);
        }

        public virtual Selectable FindNeighbourUp()
        {
            return FindNeighbour(m_Navigation.selectOnUp, Navigation.Mode.Vertical, Vector3.up);
        }

        public virtual Selectable FindNeighbourDown()
        {
            return FindNeighbour(m_Navigation.selectOnDown, Navigation.Mode.Vertical, Vector3.down);
        }

        // Explicit navigation names the neighbour; automatic navigation on the side's axis
        // searches in the side's direction as this control is turned.
        Selectable FindNeighbour(Selectable explicitNeighbour, Navigation.Mode axisBit, Vector3 worldSide)
        {
            if (m_Navigation.mode == Navigation.Mode.Explicit)
                return explicitNeighbour;
            if ((m_Navigation.mode & axisBit) != 0)
                return FindSelectableInDirection(transform.rotation * worldSide);
            return null;
        }

        // From the edge of this control's rectangle toward dir, the candidate whose centre lies
        // most nearly along dir and closest: score = cos(angle) / distance. Ties go to the one
        // enabled first; a candidate level with the edge (or behind it) never qualifies.
        public Selectable FindSelectableInDirection(Vector3 dir)
        {
            dir = dir.normalized;
            Vector3 localDir = Quaternion.Inverse(transform.rotation) * dir;
            Vector3 start = transform.TransformPoint(EdgePointTowards(transform as RectTransform, localDir));
            float bestScore = float.NegativeInfinity;
            Selectable best = null;
            for (int i = 0; i < s_EnabledSelectables.Count; i++)
            {
                Selectable candidate = s_EnabledSelectables[i];
                if (candidate == this || candidate == null)
                    continue;
                if (!candidate.IsInteractive() || candidate.m_Navigation.mode == Navigation.Mode.None)
                    continue;
                Transform candidateTransform = candidate.transform;
                var candidateRect = candidateTransform as RectTransform;
                Vector3 centre = candidateRect != null ? (Vector3)candidateRect.rect.center : Vector3.zero;
                Vector3 toCandidate = candidateTransform.TransformPoint(centre) - start;
                float along = Vector3.Dot(dir, toCandidate);
                if (!(along > 0f))
                    continue;
                float score = along / toCandidate.sqrMagnitude;
                if (score > bestScore)
                {
                    bestScore = score;
                    best = candidate;
                }
            }
            return best;
        }

        // The point of the rectangle's edge the direction points at (a diagonal reaches a corner).
        static Vector3 EdgePointTowards(RectTransform rect, Vector2 d)
        {
            if (rect == null)
                return Vector3.zero;
            if (d != Vector2.zero)
                d /= Mathf.Max(Mathf.Abs(d.x), Mathf.Abs(d.y));
            Rect r = rect.rect;
            d = r.center + Vector2.Scale(r.size, d * 0.5f);
            return d;
        }

        void MoveSelectionTo(Selectable found, MoveEventArgs args)
        {
            if (found != null && found.IsLive())
                args.selection = found.gameObject;
        }

        // The neighbour finder of a move's direction; none for any other direction.
        protected Selectable FindNeighbourToward(NavigationDirection direction)
        {
            switch (direction)
            {
                case NavigationDirection.Left:
                    return FindNeighbourLeft();
                case NavigationDirection.Up:
                    return FindNeighbourUp();
                case NavigationDirection.Right:
                    return FindNeighbourRight();
                case NavigationDirection.Down:
                    return FindNeighbourDown();
                default:
                    return null;
            }
        }

        public virtual void HandleMove(MoveEventArgs args)
        {
            if (args.direction >= NavigationDirection.Left && args.direction <= NavigationDirection.Down)
                MoveSelectionTo(FindNeighbourToward(args.direction), args);
        }

        public virtual void HandlePointerPress(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            EventSystem system = EventSystem.PrimarySystem;
            if (IsInteractive() && m_Navigation.mode != Navigation.Mode.None && system != null)
                system.SetSelection(gameObject, args);
            pointerHeld = true;
            EvaluateAndApplyState(args);
        }

        public virtual void HandlePointerRelease(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            pointerHeld = false;
            EvaluateAndApplyState(args);
        }

        public virtual void HandlePointerEnter(PointerEventArgs args)
        {
            pointerInside = true;
            EvaluateAndApplyState(args);
        }

        public virtual void HandlePointerExit(PointerEventArgs args)
        {
            pointerInside = false;
            EvaluateAndApplyState(args);
        }

        public virtual void HandleSelect(UIEventArgs args)
        {
            holdsSelection = true;
            EvaluateAndApplyState(args);
        }

        public virtual void HandleDeselect(UIEventArgs args)
        {
            holdsSelection = false;
            EvaluateAndApplyState(args);
        }
    }
}
