using System.Collections;

namespace KestuEngine.UI
{
    // The platform around the field: the on-screen keyboard, the input source with its IME
    // composition, and the caret's blink and material.
    public partial class InputField
    {
        const int kPlatformIOS = 8;
        const int kPlatformAndroid = 11;
        const int kPlatformTVOS = 31;

        static bool platformShowsKeyboardTextBox
        {
            get
            {
                int platform = Application.platform;
                return platform == kPlatformIOS || platform == kPlatformAndroid || platform == kPlatformTVOS;
            }
        }

        // Where the platform has an on-screen keyboard, characters come from it rather than from
        // key events.
        protected virtual bool editsInPlace()
        {
            return !TouchScreenKeyboard.isSupported;
        }

        public bool hidesKeyboardTextBox
        {
            get { return platformShowsKeyboardTextBox ? m_HideKeyboardTextBox : true; }
        }

        public bool activatesOnSelect
        {
            get { return Application.platform != kPlatformTVOS; }
        }

        protected UIInputSource GetInputSource()
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system == null || !system.IsLive())
                return null;
            UIInputModule module = system.activeModule;
            if (module == null || !module.IsLive())
                return null;
            return module.inputSource;
        }

        protected string CompositionText()
        {
            UIInputSource input = GetInputSource();
            return input != null ? input.compositionString : Input.compositionString;
        }

        // A masked field never asks for autocorrection.
        void OpenKeyboard(UIInputSource input)
        {
            if (input.touchSupported)
                TouchScreenKeyboard.hideInput = hidesKeyboardTextBox;
            bool masked = m_EntryKind == InputEntryKind.MaskedEntry;
            m_Keyboard = TouchScreenKeyboard.Open(m_Value, m_KeyboardKind, m_EntryKind == InputEntryKind.AutocorrectEntry && !masked,
                isMultiLine, masked, false, string.Empty, m_MaxCharacters);
        }

        void RestartBlink()
        {
            if (!m_HasInputFocus)
                return;
            m_CaretVisible = true;
            m_BlinkStartTime = Time.unscaledTime;
            EnsureBlinking();
        }

        void EnsureBlinking()
        {
            if (!m_HasInputFocus)
                return;
            if (m_CaretBlinksPerSecond > 0f)
            {
                if (m_BlinkRoutine == null)
                    m_BlinkRoutine = StartCoroutine(BlinkRoutine());
            }
            else
            {
                m_CaretVisible = true;
            }
        }

        // Only the caret blinks: a selection stays drawn, so a phase change rebuilds nothing.
        IEnumerator BlinkRoutine()
        {
            m_CaretVisible = true;
            yield return null;
            while (m_HasInputFocus && m_CaretBlinksPerSecond > 0f)
            {
                float period = 1f / m_CaretBlinksPerSecond;
                bool visible = (Time.unscaledTime - m_BlinkStartTime) % period < period * 0.5f;
                if (visible != m_CaretVisible)
                {
                    m_CaretVisible = visible;
                    if (!hasSelection)
                        RequestCaretRebuild();
                }
                yield return null;
            }
            m_BlinkRoutine = null;
        }

        // Nothing is drawn where the keyboard shows its own text box, nor before the caret
        // object exists.
        void RebuildCaretMesh()
        {
            if (!hidesKeyboardTextBox || m_CaretRenderer == null)
                return;
        }

        void RefreshCaretMaterial()
        {
            if (m_TextGraphic == null || m_CaretRenderer == null)
                return;
            m_CaretRenderer.SetMaterial(m_TextGraphic.ModifyRenderMaterial(Graphic.defaultGraphicMaterial), Texture2D.whiteTexture);
        }
    }
}
