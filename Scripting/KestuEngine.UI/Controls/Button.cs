using System;
using System.Collections;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // A selectable that fires its click event on a left click or a submit.
    [AddComponentMenu("UI/Button")]
    public class Button : Selectable, PointerClickReceiver, SubmitReceiver
    {
        [Serializable]
        public class ButtonClickEvent : KestuEvent {}

        [FormerlySerializedAs("onClick")]
        [SerializeField] ButtonClickEvent m_OnClick = new ButtonClickEvent();

        protected Button()
        {
        }

        public ButtonClickEvent onClick
        {
            get { return m_OnClick; }
            set { m_OnClick = value; }
        }

        void FireClick()
        {
            if (!IsLive() || !IsInteractive())
                return;
            UISystemProfilerApi.AddMarker(UITexts.ButtonClickMarker, this);
            m_OnClick.Invoke();
        }

        public virtual void HandlePointerClick(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            FireClick();
        }

        // The pressed look lasts one fade, then the control shows what pointer and selection imply.
        public virtual void HandleSubmit(UIEventArgs args)
        {
            FireClick();
            if (!IsLive() || !IsInteractive())
                return;
            ApplyStateVisuals(SelectionState.Pressed, false);
            StartCoroutine(FinishSubmitAfterFade());
        }

        // The submit's own frame time counts first. The pressed look lasts at least until the
        // next frame, even with a fade of 0.
        IEnumerator FinishSubmitAfterFade()
        {
            float fadeTime = colors.fadeDuration;
            float elapsedTime = 0f;
            do
            {
                elapsedTime += Time.unscaledDeltaTime;
                yield return null;
            }
            while (elapsedTime < fadeTime);
            ApplyStateVisuals(selectionState, false);
        }
    }
}
