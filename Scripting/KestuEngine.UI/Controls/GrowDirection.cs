namespace KestuEngine.UI
{
    // Which way a slider's or a scrollbar's value grows. Right and left run along x, top and
    // bottom along y; left and bottom run against their axis.
    public enum GrowDirection
    {
        TowardRight = 0,
        TowardLeft = 1,
        TowardTop = 2,
        TowardBottom = 3,
    }

    // The value controls' shared direction model: the grow direction, its axis and whether it
    // runs against the axis, moves along the axis that change the value instead of navigating,
    // the layout flip of a new direction, and the parts of a rebuild element they leave empty.
    public abstract class AxisValueSelectable : Selectable, DragPrepareReceiver, IRebuildable
    {
        [SerializeField] GrowDirection m_GrowDirection = GrowDirection.TowardRight;

        // Records the anchors the control drives; keeps nothing in the player.
        protected DrivenRectTransformTracker drivenAnchors;

        protected AxisValueSelectable()
        {
        }

        public GrowDirection growDirection
        {
            get { return m_GrowDirection; }
            set { if (PropertyChange.AssignValueIfChanged(ref m_GrowDirection, value)) RefreshVisuals(); }
        }

        // The value as the control shows it.
        public abstract float amount { get; set; }

        public abstract void SetAmount(float value, bool notify);

        protected abstract float keyStep { get; }

        protected abstract void RefreshVisuals();

        // Finds the containers of the driven parts again.
        protected abstract void RefreshReferences();

        protected void RefreshPartsAndVisuals()
        {
            RefreshReferences();
            RefreshVisuals();
        }

        // The stored value is shown again, clamped (and snapped) as the limits now say, silently.
        protected override void OnEnable()
        {
            base.OnEnable();
            RefreshReferences();
            SetAmount(storedAmount, false);
            RefreshVisuals();
        }

        // The value as stored, before any rounding or snapping.
        protected abstract float storedAmount { get; }

        // 0 for x, 1 for y.
        protected int axis
        {
            get { return m_GrowDirection == GrowDirection.TowardRight || m_GrowDirection == GrowDirection.TowardLeft ? 0 : 1; }
        }

        protected bool reversed
        {
            get { return m_GrowDirection == GrowDirection.TowardLeft || m_GrowDirection == GrowDirection.TowardBottom; }
        }

        // A new direction; with flipLayout the control's own rect transform is turned or mirrored
        // to match, keeping its place.
        public void ChangeDirection(GrowDirection direction, bool flipLayout)
        {
            int oldAxis = axis;
            bool oldReversed = reversed;
            growDirection = direction;
            if (!flipLayout)
                return;
            var rect = transform as RectTransform;
            if (axis != oldAxis)
                RectTransformUtility.FlipLayoutAxes(rect, true, true);
            if (reversed != oldReversed)
                RectTransformUtility.FlipLayoutOnAxis(rect, axis, true, true);
        }

        protected bool RejectNaN(float value, string what)
        {
            if (!float.IsNaN(value))
                return false;
            Debug.LogError(string.Format(UITexts.ControlValueNotANumber, this, what), this);
            return true;
        }

        protected bool CanDrag(PointerEventArgs args)
        {
            return IsLive() && IsInteractive() && args.pointerButton == PointerButton.Left;
        }

        protected override void OnDisable()
        {
            drivenAnchors.Clear();
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            base.OnRectTransformDimensionsChange();
            if (IsLive())
                RefreshVisuals();
        }

        public virtual void HandleDragPrepare(PointerEventArgs args)
        {
            args.applyDragThreshold = false;
        }

        // Along its own axis a move changes the value by one step unless navigation finds a
        // neighbour there (a reversed direction swaps the sign); across it, a move navigates.
        public override void HandleMove(MoveEventArgs args)
        {
            if (IsLive() && IsInteractive())
            {
                float sign = MoveSign(args.direction);
                if (sign != 0f && FindNeighbourToward(args.direction) == null)
                {
                    SetAmount(amount + sign * keyStep, true);
                    return;
                }
            }
            base.HandleMove(args);
        }

        float MoveSign(NavigationDirection move)
        {
            float sign;
            if (move == NavigationDirection.Left || move == NavigationDirection.Right)
            {
                if (axis != 0)
                    return 0f;
                sign = move == NavigationDirection.Right ? 1f : -1f;
            }
            else if (move == NavigationDirection.Up || move == NavigationDirection.Down)
            {
                if (axis != 1)
                    return 0f;
                sign = move == NavigationDirection.Up ? 1f : -1f;
            }
            else
            {
                return 0f;
            }
            return reversed ? -sign : sign;
        }

        // Automatic navigation never leaves along the control's own axis: those moves are its own.
        public override Selectable FindNeighbourLeft()
        {
            return navigation.mode == Navigation.Mode.Automatic && axis == 0 ? null : base.FindNeighbourLeft();
        }

        public override Selectable FindNeighbourRight()
        {
            return navigation.mode == Navigation.Mode.Automatic && axis == 0 ? null : base.FindNeighbourRight();
        }

        public override Selectable FindNeighbourUp()
        {
            return navigation.mode == Navigation.Mode.Automatic && axis == 1 ? null : base.FindNeighbourUp();
        }

        public override Selectable FindNeighbourDown()
        {
            return navigation.mode == Navigation.Mode.Automatic && axis == 1 ? null : base.FindNeighbourDown();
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
