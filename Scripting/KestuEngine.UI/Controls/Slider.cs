using System;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // A value between two limits, shown by the anchors of a fill bar (or a filled image's fill
    // amount) and of a knob inside their parents; changed by dragging, pressing on the track and
    // directional moves.
    [AddComponentMenu("UI/Slider", 33)]
    public class Slider : AxisValueSelectable, DragReceiver
    {
        [Serializable]
        public class SliderEvent : KestuEvent<float> {}

        [SerializeField] RectTransform m_FillBar;
        [SerializeField] RectTransform m_Knob;
        [SerializeField] float m_Lowest = 0f;
        [SerializeField] float m_Highest = 1f;
        [SerializeField] bool m_IntegersOnly = false;
        [SerializeField] float m_Amount;
        [SerializeField] SliderEvent m_AmountChangedEvent = new SliderEvent();

        Image m_FillBarImage;
        Transform m_FillTransform;
        RectTransform m_FillContainer;
        Transform m_KnobTransform;
        RectTransform m_KnobContainer;
        Vector2 m_GrabOffset = Vector2.zero;

        protected Slider()
        {
        }

        public RectTransform fillBar
        {
            get { return m_FillBar; }
            set
            {
                if (PropertyChange.AssignReferenceIfChanged(ref m_FillBar, value))
                    RefreshPartsAndVisuals();
            }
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

        public float lowest
        {
            get { return m_Lowest; }
            set
            {
                if (RejectNaN(value, "lowest") || !PropertyChange.AssignValueIfChanged(ref m_Lowest, value))
                    return;
                SetAmount(m_Amount, true);
                RefreshVisuals();
            }
        }

        public float highest
        {
            get { return m_Highest; }
            set
            {
                if (RejectNaN(value, "highest") || !PropertyChange.AssignValueIfChanged(ref m_Highest, value))
                    return;
                SetAmount(m_Amount, true);
                RefreshVisuals();
            }
        }

        public bool integersOnly
        {
            get { return m_IntegersOnly; }
            set
            {
                if (!PropertyChange.AssignValueIfChanged(ref m_IntegersOnly, value))
                    return;
                SetAmount(m_Amount, true);
                RefreshVisuals();
            }
        }

        // Rounded (halves to even) when only whole numbers are allowed.
        public override float amount
        {
            get { return m_IntegersOnly ? Mathf.Round(m_Amount) : m_Amount; }
            set { SetAmount(value, true); }
        }

        // 0 at the lowest value, 1 at the highest; 0 when the two limits are (nearly) equal.
        public float normalizedAmount
        {
            get
            {
                if (Mathf.Approximately(m_Lowest, m_Highest))
                    return 0f;
                return Mathf.Clamp01(Mathf.InverseLerp(m_Lowest, m_Highest, amount));
            }
            set { amount = Mathf.Lerp(m_Lowest, m_Highest, Mathf.Clamp01(value)); }
        }

        public SliderEvent amountChangedEvent
        {
            get { return m_AmountChangedEvent; }
            set { m_AmountChangedEvent = value; }
        }

        protected override float storedAmount { get { return m_Amount; } }

        protected override float keyStep { get { return m_IntegersOnly ? 1f : (m_Highest - m_Lowest) * 0.1f; } }

        float ClampAmount(float value)
        {
            float clamped = Mathf.Clamp(value, m_Lowest, m_Highest);
            return m_IntegersOnly ? Mathf.Round(clamped) : clamped;
        }

        public override void SetAmount(float value, bool notify)
        {
            if (RejectNaN(value, "amount"))
                return;
            float clamped = ClampAmount(value);
            if (clamped == m_Amount)
                return;
            m_Amount = clamped;
            RefreshVisuals();
            if (!notify)
                return;
            UISystemProfilerApi.AddMarker(UITexts.SliderValueMarker, this);
            m_AmountChangedEvent.Invoke(clamped);
        }

        // A fill bar or knob that is the slider's own rect transform is dropped: driving its own
        // anchors would move the slider itself.
        protected override void RefreshReferences()
        {
            if (m_FillBar != null && m_FillBar != (transform as RectTransform))
            {
                m_FillTransform = m_FillBar.transform;
                m_FillBarImage = m_FillBar.GetComponent<Image>();
                if (m_FillTransform.parent != null)
                    m_FillContainer = m_FillTransform.parent.GetComponent<RectTransform>();
            }
            else
            {
                m_FillBar = null;
                m_FillContainer = null;
                m_FillBarImage = null;
            }
            if (m_Knob != null && m_Knob != (transform as RectTransform))
            {
                m_KnobTransform = m_Knob.transform;
                if (m_KnobTransform.parent != null)
                    m_KnobContainer = m_KnobTransform.parent.GetComponent<RectTransform>();
            }
            else
            {
                m_Knob = null;
                m_KnobContainer = null;
            }
        }

        protected override void RefreshVisuals()
        {
            drivenAnchors.Clear();
            float n = normalizedAmount;
            if (m_FillContainer != null && m_FillBar != null)
            {
                drivenAnchors.Add(this, m_FillBar, DrivenTransformProperties.Anchors);
                Vector2 anchorMin = Vector2.zero;
                Vector2 anchorMax = Vector2.one;
                if (m_FillBarImage != null && m_FillBarImage.type == Image.ImageType.Filled)
                    m_FillBarImage.fillAmount = n;
                else if (reversed)
                    anchorMin[axis] = 1f - n;
                else
                    anchorMax[axis] = n;
                m_FillBar.anchorMin = anchorMin;
                m_FillBar.anchorMax = anchorMax;
            }
            if (m_KnobContainer != null && m_Knob != null)
            {
                drivenAnchors.Add(this, m_Knob, DrivenTransformProperties.Anchors);
                Vector2 anchorMin = Vector2.zero;
                Vector2 anchorMax = Vector2.one;
                anchorMin[axis] = anchorMax[axis] = reversed ? 1f - n : n;
                m_Knob.anchorMin = anchorMin;
                m_Knob.anchorMax = anchorMax;
            }
        }

        // The point under the pointer, less the grab offset, gives the value along the click rect.
        void DragTo(PointerEventArgs args, Camera camera)
        {
            RectTransform clickRect = m_KnobContainer != null ? m_KnobContainer : m_FillContainer;
            if (clickRect == null || !(clickRect.rect.size[axis] > 0f))
                return;
            Vector2 position = Vector2.zero;
            if (!MultiDisplayPointer.TryGetDragPosition(args, ref position))
                return;
            Vector2 local;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(clickRect, position, camera, out local))
                return;
            local -= clickRect.rect.position;
            float t = Mathf.Clamp01((local - m_GrabOffset)[axis] / clickRect.rect.size[axis]);
            normalizedAmount = reversed ? 1f - t : t;
        }

        // A press on the knob keeps the knob where it is and remembers where it was grabbed; a
        // press on the track moves the value there at once.
        public override void HandlePointerPress(PointerEventArgs args)
        {
            if (!CanDrag(args))
                return;
            base.HandlePointerPress(args);
            m_GrabOffset = Vector2.zero;
            Vector2 pressPosition = args.pointerPressRaycast.hitScreenPosition;
            if (m_KnobContainer != null && m_Knob != null && RectTransformUtility.RectangleContainsScreenPoint(m_Knob, pressPosition, args.currentRaycastCamera))
            {
                Vector2 local;
                if (RectTransformUtility.ScreenPointToLocalPointInRectangle(m_Knob, pressPosition, args.pressRaycastCamera, out local))
                    m_GrabOffset = local;
            }
            else
            {
                DragTo(args, args.pressRaycastCamera);
            }
        }

        public virtual void HandleDrag(PointerEventArgs args)
        {
            if (!CanDrag(args))
                return;
            DragTo(args, args.pressRaycastCamera);
        }

        // An animated value is clamped and shown; a change from what was shown announces itself.
        protected override void OnDidApplyAnimationProperties()
        {
            m_Amount = ClampAmount(m_Amount);
            float previous = normalizedAmount;
            if (m_FillContainer != null && m_FillBar != null)
            {
                if (m_FillBarImage != null && m_FillBarImage.type == Image.ImageType.Filled)
                    previous = m_FillBarImage.fillAmount;
                else
                    previous = reversed ? 1f - m_FillBar.anchorMin[axis] : m_FillBar.anchorMax[axis];
            }
            else if (m_KnobContainer != null && m_Knob != null)
            {
                previous = reversed ? 1f - m_Knob.anchorMin[axis] : m_Knob.anchorMin[axis];
            }
            RefreshVisuals();
            if (previous != normalizedAmount)
            {
                UISystemProfilerApi.AddMarker(UITexts.SliderValueMarker, this);
                m_AmountChangedEvent.Invoke(m_Amount);
            }
        }
    }
}
