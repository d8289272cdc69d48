using System;
using System.Collections;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // A value in 0..1 shown by a knob whose length is a fraction of its track. Dragging the knob,
    // holding the pointer on the track (one page of the knob's size per frame) and directional
    // moves change it; a step count snaps it to evenly spaced values.
    [AddComponentMenu("UI/Scrollbar", 34)]
    public class Scrollbar : AxisValueSelectable, DragBeginReceiver, DragReceiver
    {
        [Serializable]
        public class ScrollbarEvent : KestuEvent<float> {}

        [SerializeField] RectTransform m_Knob;
        [Range(0f, 1f)]
        [SerializeField] float m_Amount;
        [Range(0f, 1f)]
        [SerializeField] float m_KnobSize = 0.2f;
        [Range(0, 11)]
        [SerializeField] int m_StepCount;
        [SerializeField] ScrollbarEvent m_AmountChangedEvent = new ScrollbarEvent();

        RectTransform m_KnobContainer;
        Vector2 m_GrabOffset = Vector2.zero;
        Coroutine m_RepeatRoutine;
        bool m_HeldWithoutDrag;

        protected Scrollbar()
        {
        }

        public RectTransform knob
        {
            get { return m_Knob; }
            set
            {
                if (PropertyChange.AssignReferenceIfChanged(ref m_Knob, value))
                    RefreshPartsAndVisuals();
            }
        }

        // Snapped to the nearest step (halves to even) when there are two steps or more.
        public override float amount
        {
            get
            {
                if (m_StepCount > 1)
                    return Mathf.Round(m_Amount * (m_StepCount - 1)) / (m_StepCount - 1);
                return m_Amount;
            }
            set { SetAmount(value, true); }
        }

        public float knobSize
        {
            get { return m_KnobSize; }
            set
            {
                if (RejectNaN(value, "knobSize"))
                    return;
                if (PropertyChange.AssignValueIfChanged(ref m_KnobSize, Mathf.Clamp01(value)))
                    RefreshVisuals();
            }
        }

        public int stepCount
        {
            get { return m_StepCount; }
            set
            {
                if (!PropertyChange.AssignValueIfChanged(ref m_StepCount, value))
                    return;
                SetAmount(m_Amount, true);
                RefreshVisuals();
            }
        }

        public ScrollbarEvent amountChangedEvent
        {
            get { return m_AmountChangedEvent; }
            set { m_AmountChangedEvent = value; }
        }

        protected override float storedAmount { get { return m_Amount; } }

        protected override float keyStep { get { return m_StepCount > 1 ? 1f / (m_StepCount - 1) : 0.1f; } }

        public void SetAmount(float value)
        {
            SetAmount(value, true);
        }

        // The stored value before the change is compared with the snapped value after it: with
        // steps, a raw value that snaps to the shown one still announces when the raw one moved.
        public override void SetAmount(float value, bool notify)
        {
            if (RejectNaN(value, "amount"))
                return;
            float previous = m_Amount;
            m_Amount = Mathf.Clamp01(value);
            float shown = amount;
            if (previous == shown)
                return;
            RefreshVisuals();
            if (!notify)
                return;
            UISystemProfilerApi.AddMarker(UITexts.ScrollbarValueMarker, this);
            m_AmountChangedEvent.Invoke(shown);
        }

        protected override void RefreshReferences()
        {
            Transform parent = m_Knob != null ? m_Knob.parent : null;
            m_KnobContainer = parent != null ? parent as RectTransform : null;
        }

        // The knob covers knobSize of its container, placed by the snapped value.
        protected override void RefreshVisuals()
        {
            drivenAnchors.Clear();
            if (m_KnobContainer == null || m_Knob == null)
                return;
            drivenAnchors.Add(this, m_Knob, DrivenTransformProperties.Anchors);
            Vector2 anchorMin = Vector2.zero;
            Vector2 anchorMax = Vector2.one;
            float start = amount * (1f - m_KnobSize);
            if (reversed)
            {
                anchorMin[axis] = 1f - start - m_KnobSize;
                anchorMax[axis] = 1f - start;
            }
            else
            {
                anchorMin[axis] = start;
                anchorMax[axis] = start + m_KnobSize;
            }
            m_Knob.anchorMin = anchorMin;
            m_Knob.anchorMax = anchorMax;
        }

        // A drag that begins on the knob keeps the point it was grabbed at under the pointer; one
        // that begins on the track grabs the knob's centre.
        public virtual void HandleDragBegin(PointerEventArgs args)
        {
            m_HeldWithoutDrag = false;
            if (!CanDrag(args) || m_KnobContainer == null || m_Knob == null)
                return;
            m_GrabOffset = Vector2.zero;
            Vector2 pressPosition = args.pointerPressRaycast.hitScreenPosition;
            Vector2 local;
            if (RectTransformUtility.RectangleContainsScreenPoint(m_Knob, pressPosition, args.currentRaycastCamera)
                && RectTransformUtility.ScreenPointToLocalPointInRectangle(m_Knob, pressPosition, args.pressRaycastCamera, out local))
                m_GrabOffset = local - m_Knob.rect.center;
        }

        public virtual void HandleDrag(PointerEventArgs args)
        {
            if (!CanDrag(args) || m_KnobContainer == null)
                return;
            DragTo(args);
        }

        void DragTo(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left || m_KnobContainer == null || m_Knob == null)
                return;
            Vector2 position = Vector2.zero;
            if (!MultiDisplayPointer.TryGetDragPosition(args, ref position))
                return;
            Vector2 local;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(m_KnobContainer, position, args.pressRaycastCamera, out local))
                return;
            Rect container = m_KnobContainer.rect;
            Vector2 corner = local - m_GrabOffset - container.position - (m_Knob.rect.size - m_Knob.sizeDelta) * 0.5f;
            float free = (axis == 0 ? container.width : container.height) * (1f - m_KnobSize);
            if (!(free > 0f))
                return;
            switch (growDirection)
            {
                case GrowDirection.TowardRight:
                    SetAmount(corner.x / free);
                    break;
                case GrowDirection.TowardLeft:
                    SetAmount(1f - corner.x / free);
                    break;
                case GrowDirection.TowardTop:
                    SetAmount(corner.y / free);
                    break;
                case GrowDirection.TowardBottom:
                    SetAmount(1f - corner.y / free);
                    break;
            }
        }

        public override void HandlePointerPress(PointerEventArgs args)
        {
            if (!CanDrag(args))
                return;
            base.HandlePointerPress(args);
            m_HeldWithoutDrag = true;
            m_RepeatRoutine = StartCoroutine(RepeatWhileHeld(args));
        }

        public override void HandlePointerRelease(PointerEventArgs args)
        {
            base.HandlePointerRelease(args);
            m_HeldWithoutDrag = false;
        }

        // While held without dragging, one page toward the press point per frame, until the
        // knob covers it.
        IEnumerator RepeatWhileHeld(PointerEventArgs args)
        {
            while (m_HeldWithoutDrag)
            {
                Vector2 pressPosition = args.pointerPressRaycast.hitScreenPosition;
                Vector2 local;
                if (m_Knob != null && !RectTransformUtility.RectangleContainsScreenPoint(m_Knob, pressPosition, args.currentRaycastCamera)
                    && RectTransformUtility.ScreenPointToLocalPointInRectangle(m_Knob, pressPosition, args.pressRaycastCamera, out local))
                {
                    float along = axis == 0 ? local.x : local.y;
                    amount = along < 0f ? amount - m_KnobSize : amount + m_KnobSize;
                }
                yield return new WaitForEndOfFrame();
            }
            if (m_RepeatRoutine != null)
                StopCoroutine(m_RepeatRoutine);
        }
    }
}
