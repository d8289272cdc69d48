using System;
using System.Globalization;
using System.Text;

namespace KestuEngine.UI
{
    // Editing from the key events of the immediate-mode queue, the clipboard and the built-in
    // character rules. Characters typed as key events are taken only where there is no
    // on-screen keyboard; editing keys work everywhere.
    public partial class InputField
    {
        const int kKeyBackspace = 8;
        const int kKeyReturn = 13;
        const int kKeyEscape = 27;
        const int kKeyA = 97;
        const int kKeyC = 99;
        const int kKeyV = 118;
        const int kKeyX = 120;
        const int kKeyDelete = 127;
        const int kKeyKeypadEnter = 271;
        const int kKeyUp = 273;
        const int kKeyDown = 274;
        const int kKeyRight = 275;
        const int kKeyLeft = 276;
        const int kKeyHome = 278;
        const int kKeyEnd = 279;

        const int kModifierShift = 1;
        const int kModifierControl = 2;
        const int kModifierAlt = 4;
        const int kModifierCommand = 8;

        // Typing stops once the value is longer than this.
        const int kMaxTypedLength = 16381;

        public static string systemClipboard
        {
            get { return GUIUtility.systemCopyBuffer; }
            set { GUIUtility.systemCopyBuffer = value; }
        }

        // Takes every queued event this frame; a finishing key ends the edit at once.
        public virtual void HandleSelectionTick(UIEventArgs args)
        {
            if (!m_HasInputFocus)
                return;
            bool consumed = false;
            while (Event.PopEvent(m_EventBuffer))
            {
                if (m_EventBuffer.rawType == EventType.KeyDown)
                {
                    consumed = true;
                    if (HandleKeyDown(m_EventBuffer) == EditResult.StopEditing)
                    {
                        EndEditing();
                        RefreshDisplayedText();
                        consumed = false;
                        break;
                    }
                }
                EventType type = m_EventBuffer.type;
                if ((type == EventType.ValidateCommand || type == EventType.ExecuteCommand) && m_EventBuffer.commandName == UITexts.InputFieldSelectAllCommand)
                {
                    SelectWholeValue();
                    consumed = true;
                }
            }
            if (consumed)
                RefreshDisplayedText();
            args.Consume();
        }

        protected EditResult HandleKeyDown(Event e)
        {
            int modifiers = (int)e.modifiers;
            int shortcutBit = SystemInfo.operatingSystemFamily == 1 ? kModifierCommand : kModifierControl;
            bool ctrl = (modifiers & shortcutBit) != 0;
            bool plainCtrl = ctrl && (modifiers & (kModifierShift | kModifierAlt)) == 0;
            bool shift = (modifiers & kModifierShift) != 0;
            switch ((int)e.keyCode)
            {
                case kKeyBackspace:
                    DeleteBackward();
                    return EditResult.KeepEditing;
                case kKeyReturn:
                case kKeyKeypadEnter:
                    if (m_LineMode != InputLineMode.LinesReturnBreaks)
                        return EditResult.StopEditing;
                    break;
                case kKeyEscape:
                    m_EditCancelled = true;
                    return EditResult.StopEditing;
                case kKeyA:
                    if (plainCtrl)
                    {
                        SelectWholeValue();
                        return EditResult.KeepEditing;
                    }
                    break;
                case kKeyC:
                    if (plainCtrl)
                    {
                        systemClipboard = m_EntryKind == InputEntryKind.MaskedEntry ? string.Empty : SelectedText();
                        return EditResult.KeepEditing;
                    }
                    break;
                case kKeyV:
                    if (plainCtrl)
                    {
                        AppendInput(systemClipboard);
                        return EditResult.KeepEditing;
                    }
                    break;
                case kKeyX:
                    if (plainCtrl)
                    {
                        systemClipboard = m_EntryKind == InputEntryKind.MaskedEntry ? string.Empty : SelectedText();
                        DeleteSelection();
                        NotifyValueChanged();
                        RefreshDisplayedText();
                        return EditResult.KeepEditing;
                    }
                    break;
                case kKeyDelete:
                    DeleteForward();
                    return EditResult.KeepEditing;
                case kKeyUp:
                    StepUp(shift, true);
                    return EditResult.KeepEditing;
                case kKeyDown:
                    StepDown(shift, true);
                    return EditResult.KeepEditing;
                case kKeyRight:
                    StepRight(shift, ctrl);
                    return EditResult.KeepEditing;
                case kKeyLeft:
                    StepLeft(shift, ctrl);
                    return EditResult.KeepEditing;
                case kKeyHome:
                    MoveToStart(shift);
                    return EditResult.KeepEditing;
                case kKeyEnd:
                    MoveToEnd(shift);
                    return EditResult.KeepEditing;
            }
            char c = e.character;
            if (isMultiLine)
            {
                if (c == '\r' || c == (char)3)
                    c = '\n';
            }
            else
            {
                if (c == '\t' || c == '\n' || c == '\r')
                    return EditResult.KeepEditing;
                if (c == (char)3)
                    c = '\n';
            }
            if (IsDisplayableChar(c))
                AppendInput(c);
            if (c == 0 && !string.IsNullOrEmpty(CompositionText()))
                RefreshDisplayedText();
            return EditResult.KeepEditing;
        }

        protected bool IsDisplayableChar(char c)
        {
            if (c == '\t' || c == '\n')
                return true;
            if (c == (char)127)
                return false;
            return m_TextGraphic != null && m_TextGraphic.font != null && m_TextGraphic.font.HasCharacter(c);
        }

        // Control characters other than tab and the line breaks are dropped.
        protected virtual void AppendInput(string input)
        {
            if (m_IsReadOnly || !editsInPlace() || input == null)
                return;
            for (int i = 0; i < input.Length; i++)
            {
                char c = input[i];
                if (c >= ' ' || c == '\t' || c == '\n' || c == '\r')
                    AppendInput(c);
            }
        }

        protected virtual void AppendInput(char input)
        {
            if (char.IsSurrogate(input) || m_IsReadOnly || m_Value.Length > kMaxTypedLength || !editsInPlace())
                return;
            int insertAt = Math.Min(selectionFocusIndex, selectionAnchorIndex);
            if (m_CharacterFilter != null)
                input = m_CharacterFilter(m_Value, insertAt, input);
            else if (m_CharacterRule != CharacterRule.NoRule)
                input = ApplyCharacterRule(m_Value, insertAt, input);
            if (input == 0)
                return;
            InsertCharacter(input);
        }

        // A selection deleted to make room stays deleted even when the limit then stops the
        // insertion; the caller refreshes the display.
        protected void InsertCharacter(char c)
        {
            if (m_IsReadOnly)
                return;
            DeleteSelection();
            if (m_MaxCharacters > 0 && m_Value.Length >= m_MaxCharacters)
                return;
            int at = ClampIndex(m_AnchorIndex);
            m_Value = m_Value.Insert(at, c.ToString());
            m_AnchorIndex = ClampIndex(at + 1);
            m_FocusIndex = ClampIndex(at + 1);
            NotifyValueChanged();
        }

        protected void DeleteSelection()
        {
            if (m_IsReadOnly)
                return;
            int anchor = selectionAnchorIndex;
            int focus = selectionFocusIndex;
            if (anchor == focus)
                return;
            int start = Math.Max(0, Math.Min(Math.Min(anchor, focus), m_Value.Length));
            int end = Math.Max(start, Math.Min(Math.Max(anchor, focus), m_Value.Length));
            m_Value = m_Value.Remove(start, end - start);
            if (anchor < focus)
                m_FocusIndex = ClampIndex(m_AnchorIndex);
            else
                m_AnchorIndex = ClampIndex(m_FocusIndex);
        }

        protected void DeleteBackward()
        {
            if (m_IsReadOnly)
                return;
            if (selectionAnchorIndex != selectionFocusIndex)
            {
                DeleteSelection();
            }
            else
            {
                int anchor = ClampIndex(m_AnchorIndex);
                if (anchor <= 0)
                    return;
                m_Value = m_Value.Remove(anchor - 1, 1);
                m_AnchorIndex = ClampIndex(anchor - 1);
                m_FocusIndex = m_AnchorIndex;
            }
            NotifyValueChanged();
            RefreshDisplayedText();
        }

        protected void DeleteForward()
        {
            if (m_IsReadOnly)
                return;
            if (selectionAnchorIndex != selectionFocusIndex)
            {
                DeleteSelection();
            }
            else
            {
                int anchor = m_AnchorIndex;
                if (anchor < 0 || anchor >= m_Value.Length)
                    return;
                m_Value = m_Value.Remove(anchor, 1);
            }
            NotifyValueChanged();
            RefreshDisplayedText();
        }

        protected string SelectedText()
        {
            int anchor = selectionAnchorIndex;
            int focus = selectionFocusIndex;
            if (anchor == focus)
                return string.Empty;
            int start = Math.Max(0, Math.Min(Math.Min(anchor, focus), m_Value.Length));
            int end = Math.Max(start, Math.Min(Math.Max(anchor, focus), m_Value.Length));
            return m_Value.Substring(start, end - start);
        }

        // The field's own rule as a character filter. It also reads the field's selection ends;
        // every position it reads is clamped to the text it is given, so a script's call with any
        // index stays inside it.
        protected char ApplyCharacterRule(string text, int pos, char ch)
        {
            if (m_CharacterRule == CharacterRule.NoRule || !enabled)
                return ch;
            return ApplyActiveRule(new RuleText(text ?? string.Empty), pos, ch);
        }

        // The rule of an enabled field.
        char ApplyActiveRule(RuleText text, int pos, char ch)
        {
            int length = text.Length;
            pos = Math.Max(0, Math.Min(pos, length));
            switch (m_CharacterRule)
            {
                case CharacterRule.IntegerRule:
                case CharacterRule.DecimalRule:
                {
                    int anchor = selectionAnchorIndex;
                    int focus = selectionFocusIndex;
                    bool leadingMinus = length > 0 && text[0] == '-';
                    bool cursorBeforeMinus = pos == 0 && leadingMinus;
                    bool minusSelected = leadingMinus && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
                    bool selectionAtStart = anchor == 0 || focus == 0;
                    if (cursorBeforeMinus && !minusSelected)
                        return (char)0;
                    if (ch >= '0' && ch <= '9')
                        return ch;
                    if (ch == '-')
                        return pos == 0 || selectionAtStart ? ch : (char)0;
                    if (ch == '.' && m_CharacterRule == CharacterRule.DecimalRule && !text.Contains(UITexts.InputFieldDecimalPoint))
                        return ch;
                    return (char)0;
                }
                case CharacterRule.AlphanumericRule:
                    return IsAsciiLetterOrDigit(ch) ? ch : (char)0;
                case CharacterRule.NameRule:
                    return ApplyNameRule(text, pos, ch);
                case CharacterRule.MailRule:
                    return ApplyMailRule(text, pos, ch);
                default:
                    return (char)0;
            }
        }

        static bool IsAsciiLetterOrDigit(char ch)
        {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        }

        static bool IsSpaceOrApostrophe(char ch)
        {
            return ch == ' ' || ch == '\'';
        }

        static char ApplyNameRule(RuleText text, int pos, char ch)
        {
            int length = text.Length;
            UnicodeCategory category = char.GetUnicodeCategory(ch);
            if (char.IsLetter(ch))
            {
                if (category == UnicodeCategory.LowercaseLetter && (pos == 0 || text[pos - 1] == ' '))
                    return char.ToUpper(ch, CultureInfo.CurrentCulture);
                if (category == UnicodeCategory.UppercaseLetter && pos > 0 && !IsSpaceOrApostrophe(text[pos - 1]))
                    return char.ToLower(ch, CultureInfo.CurrentCulture);
                return ch;
            }
            bool besideSpaceOrApostrophe = (pos > 0 && IsSpaceOrApostrophe(text[pos - 1])) || (pos < length && IsSpaceOrApostrophe(text[pos]));
            if (ch == '\'')
                return text.Contains(UITexts.InputFieldApostrophe) || besideSpaceOrApostrophe ? (char)0 : ch;
            if (ch == ' ')
                return besideSpaceOrApostrophe ? (char)0 : ch;
            return (char)0;
        }

        static char ApplyMailRule(RuleText text, int pos, char ch)
        {
            if (IsAsciiLetterOrDigit(ch))
                return ch;
            if (ch == '@' && !text.Contains('@'))
                return ch;
            if (UITexts.InputFieldMailSpecialCharacters.IndexOf(ch) >= 0)
                return ch;
            if (ch == '.')
            {
                int length = text.Length;
                if (length == 0)
                    return ch;
                char a = text[Math.Max(0, Math.Min(pos, length - 1))];
                char b = text[Math.Max(0, Math.Min(pos + 1, length - 1))];
                return a == '.' || b == '.' ? (char)0 : ch;
            }
            return (char)0;
        }

        // The text a rule reads: a string handed in, or the value being built by SetValue
        // (which then need not become a string after every character).
        struct RuleText
        {
            readonly string m_String;
            readonly StringBuilder m_Builder;

            public RuleText(string text)
            {
                m_String = text;
                m_Builder = null;
            }

            public RuleText(StringBuilder text)
            {
                m_String = null;
                m_Builder = text;
            }

            public int Length { get { return m_String != null ? m_String.Length : m_Builder.Length; } }

            public char this[int index] { get { return m_String != null ? m_String[index] : m_Builder[index]; } }

            public bool Contains(char c)
            {
                if (m_String != null)
                    return m_String.IndexOf(c) >= 0;
                for (int i = 0; i < m_Builder.Length; i++)
                {
                    if (m_Builder[i] == c)
                        return true;
                }
                return false;
            }

            public bool Contains(string s)
            {
                return s.Length == 1 ? Contains(s[0]) : (m_String != null ? m_String.Contains(s) : m_Builder.ToString().Contains(s));
            }
        }
    }
}
