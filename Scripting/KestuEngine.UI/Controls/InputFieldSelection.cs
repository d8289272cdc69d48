using System;
using System.Collections;

namespace KestuEngine.UI
{
    // Positions in the value: the selection ends, the moves of the editing keys, word and line
    // lookups over the laid-out text, and the window of characters the text graphic shows.
    // Indices are characters of the value; a pending IME composition shifts both ends by its
    // length.
    public partial class InputField
    {
        static readonly char[] s_WordSeparators = {' ', '.', ',', '\t', '\r', '\n'};

        protected int ClampIndex(int index)
        {
            if (index < 0)
                return 0;
            return index > m_Value.Length ? m_Value.Length : index;
        }

        int compositionLength
        {
            get
            {
                string composition = CompositionText();
                return composition != null ? composition.Length : 0;
            }
        }

        public int cursorIndex
        {
            get { return selectionFocusIndex; }
            set
            {
                selectionAnchorIndex = value;
                selectionFocusIndex = value;
            }
        }

        public int selectionAnchorIndex
        {
            get { return m_AnchorIndex + compositionLength; }
            set
            {
                if (compositionLength == 0)
                    m_AnchorIndex = ClampIndex(value);
            }
        }

        public int selectionFocusIndex
        {
            get { return m_FocusIndex + compositionLength; }
            set
            {
                if (compositionLength == 0)
                    m_FocusIndex = ClampIndex(value);
            }
        }

        bool hasSelection { get { return selectionAnchorIndex != selectionFocusIndex; } }

        protected void SelectWholeValue()
        {
            m_AnchorIndex = ClampIndex(m_Value.Length);
            m_FocusIndex = ClampIndex(0);
        }

        protected void MoveToEnd(bool shift)
        {
            if (shift)
            {
                m_FocusIndex = ClampIndex(m_Value.Length);
            }
            else
            {
                m_AnchorIndex = ClampIndex(m_Value.Length);
                m_FocusIndex = ClampIndex(selectionAnchorIndex);
            }
            RefreshDisplayedText();
        }

        protected void MoveToStart(bool shift)
        {
            if (shift)
            {
                m_FocusIndex = ClampIndex(0);
            }
            else
            {
                m_AnchorIndex = ClampIndex(0);
                m_FocusIndex = ClampIndex(selectionAnchorIndex);
            }
            RefreshDisplayedText();
        }

        protected void StepLeft(bool shift, bool wordWise)
        {
            if (!hasSelection || shift)
            {
                int p = wordWise ? PreviousWordStart() : selectionFocusIndex - 1;
                if (!shift)
                    m_AnchorIndex = ClampIndex(p);
                m_FocusIndex = ClampIndex(p);
            }
            else
            {
                int p = Math.Min(selectionAnchorIndex, selectionFocusIndex);
                m_FocusIndex = ClampIndex(p);
                m_AnchorIndex = ClampIndex(p);
            }
        }

        protected void StepRight(bool shift, bool wordWise)
        {
            if (!hasSelection || shift)
            {
                int p = wordWise ? NextWordStart() : selectionFocusIndex + 1;
                if (!shift)
                    m_AnchorIndex = ClampIndex(p);
                m_FocusIndex = ClampIndex(p);
            }
            else
            {
                int p = Math.Max(selectionAnchorIndex, selectionFocusIndex);
                m_FocusIndex = ClampIndex(p);
                m_AnchorIndex = ClampIndex(p);
            }
        }

        protected void StepUp(bool shift)
        {
            StepUp(shift, true);
        }

        protected void StepUp(bool shift, bool toFirst)
        {
            if (hasSelection && !shift)
                m_AnchorIndex = m_FocusIndex = ClampIndex(Math.Min(selectionAnchorIndex, selectionFocusIndex));
            int p = isMultiLine ? IndexOnLineAbove(selectionFocusIndex, toFirst) : 0;
            if (!shift)
                m_AnchorIndex = ClampIndex(p);
            m_FocusIndex = ClampIndex(p);
        }

        protected void StepDown(bool shift)
        {
            StepDown(shift, true);
        }

        protected void StepDown(bool shift, bool toLast)
        {
            if (hasSelection && !shift)
                m_AnchorIndex = m_FocusIndex = ClampIndex(Math.Max(selectionAnchorIndex, selectionFocusIndex));
            int p = isMultiLine ? IndexOnLineBelow(selectionFocusIndex, toLast) : m_Value.Length;
            m_FocusIndex = ClampIndex(p);
            if (!shift)
                m_AnchorIndex = ClampIndex(p);
        }

        int NextWordStart()
        {
            int focus = selectionFocusIndex;
            if (focus + 1 >= m_Value.Length)
                return m_Value.Length;
            int i = m_Value.IndexOfAny(s_WordSeparators, focus + 1);
            return i < 0 ? m_Value.Length : i + 1;
        }

        int PreviousWordStart()
        {
            int focus = selectionFocusIndex;
            if (focus - 2 < 0)
                return 0;
            int from = Math.Min(focus - 2, m_Value.Length - 1);
            if (from < 0)
                return 0;
            int i = m_Value.LastIndexOfAny(s_WordSeparators, from);
            return i + 1;
        }

        static int LineOfCharacter(int index, TextGenerator generator)
        {
            int count = generator.lineCount;
            var lines = generator.lines;
            for (int l = 0; l < count - 1; l++)
            {
                if (lines[l + 1].startCharIdx > index)
                    return l;
            }
            return Math.Max(0, count - 1);
        }

        static int LineFirstIndex(TextGenerator generator, int line)
        {
            line = Math.Max(0, Math.Min(line, generator.lineCount - 1));
            return generator.lines[line].startCharIdx;
        }

        static int LineLastIndex(TextGenerator generator, int line)
        {
            line = Math.Max(0, line);
            if (line + 1 < generator.lineCount)
                return generator.lines[line + 1].startCharIdx - 1;
            return generator.characterCountVisible;
        }

        int IndexOnLineAbove(int index, bool toFirst)
        {
            TextGenerator generator = inputGenerator;
            var characters = generator.characters;
            if (index >= characters.Count)
                return 0;
            float x = characters[index].cursorPos.x;
            int line = LineOfCharacter(index, generator);
            if (line <= 0)
                return toFirst ? 0 : index;
            var lines = generator.lines;
            int end = lines[line].startCharIdx - 1;
            for (int i = lines[line - 1].startCharIdx; i < end; i++)
            {
                if (characters[i].cursorPos.x >= x)
                    return i;
            }
            return end;
        }

        int IndexOnLineBelow(int index, bool toLast)
        {
            TextGenerator generator = inputGenerator;
            if (index >= generator.characterCountVisible)
                return m_Value.Length;
            var characters = generator.characters;
            float x = characters[index].cursorPos.x;
            int line = LineOfCharacter(index, generator);
            if (line + 1 >= generator.lineCount)
                return toLast ? m_Value.Length : index;
            int end = LineLastIndex(generator, line + 1);
            for (int i = generator.lines[line + 1].startCharIdx; i < end; i++)
            {
                if (characters[i].cursorPos.x >= x)
                    return i;
            }
            return end;
        }

        static float LineBottom(TextGenerator generator, int line)
        {
            UILineInfo info = generator.lines[line];
            float bottom = info.topY - info.height;
            if (line == generator.lineCount - 1)
                bottom += info.leading;
            return bottom;
        }

        // Moves the window over the input generator's layout so that it holds the caret: whole
        // lines in a multi-line field, characters that fit the width in a one-line field.
        protected void ScrollToCursor(int caret)
        {
            TextGenerator generator = inputGenerator;
            int lineCount = generator.lineCount;
            if (lineCount <= 0)
                return;
            Vector2 extents = generator.rectExtents.size;
            if (isMultiLine)
            {
                var lines = generator.lines;
                int caretLine = LineOfCharacter(caret, generator);
                float bottom;
                int startLine;
                if (caret > m_WindowEnd)
                {
                    m_WindowEnd = LineLastIndex(generator, caretLine);
                    bottom = LineBottom(generator, caretLine);
                    startLine = caretLine;
                }
                else
                {
                    if (caret < m_WindowStart)
                        m_WindowStart = LineFirstIndex(generator, caretLine);
                    startLine = LineOfCharacter(m_WindowStart, generator);
                    int endLine = startLine;
                    float top = lines[startLine].topY;
                    bottom = LineBottom(generator, endLine);
                    while (endLine < lineCount - 1)
                    {
                        bottom = LineBottom(generator, endLine + 1);
                        if (top - bottom > extents.y)
                            break;
                        endLine++;
                    }
                    m_WindowEnd = LineLastIndex(generator, endLine);
                }
                while (startLine > 0 && lines[startLine - 1].topY - bottom <= extents.y)
                    startLine--;
                m_WindowStart = LineFirstIndex(generator, startLine);
                return;
            }
            var characters = generator.characters;
            int visible = Math.Min(generator.characterCountVisible, characters.Count);
            m_WindowEnd = Math.Min(m_WindowEnd, visible);
            float used = 0f;
            if (caret > m_WindowEnd || (caret == m_WindowEnd && m_WindowStart > 0))
            {
                m_WindowEnd = Math.Min(caret, visible);
                int start = m_WindowEnd;
                for (int s = m_WindowEnd - 1; s >= 0; s--)
                {
                    if (used + characters[s].charWidth > extents.x)
                        break;
                    used += characters[s].charWidth;
                    start = s;
                }
                m_WindowStart = start;
            }
            else
            {
                if (caret < m_WindowStart)
                    m_WindowStart = Math.Max(0, caret);
                m_WindowEnd = m_WindowStart;
            }
            while (m_WindowEnd < visible)
            {
                used += characters[m_WindowEnd].charWidth;
                if (used > extents.x)
                    break;
                m_WindowEnd++;
            }
        }

        // The line under a local point of the text graphic; above the first line gives -1 when
        // nearer the line above, below the last gives the line count.
        int LineAtY(Vector2 point, TextGenerator generator)
        {
            if (!isMultiLine)
                return 0;
            float y = point.y * m_TextGraphic.pixelDensity;
            float previousBottom = 0f;
            var lines = generator.lines;
            int count = generator.lineCount;
            for (int i = 0; i < count; i++)
            {
                float top = lines[i].topY;
                float height = lines[i].height;
                if (y > top)
                    return y > top - 0.5f * (top - previousBottom) ? i - 1 : i;
                if (y > top - height)
                    return i;
                previousBottom = top - height;
            }
            return count;
        }

        // Window-relative: the character whose left half holds the point, else the line's end.
        protected int CharacterIndexAt(Vector2 point)
        {
            TextGenerator generator = m_TextGraphic.renderGenerator;
            if (generator.lineCount == 0)
                return 0;
            int line = LineAtY(point, generator);
            if (line < 0)
                return 0;
            int visible = generator.characterCountVisible;
            if (line >= generator.lineCount)
                return visible;
            float density = m_TextGraphic.pixelDensity;
            var characters = generator.characters;
            int last = LineLastIndex(generator, line);
            for (int i = generator.lines[line].startCharIdx; i < last && i < visible; i++)
            {
                float x = characters[i].cursorPos.x / density;
                float w = characters[i].charWidth / density;
                if (point.x - x < x + w - point.x)
                    return i;
            }
            return last;
        }

        protected Vector2 ScreenToTextLocal(Vector2 screen)
        {
            Canvas canvas = m_TextGraphic.canvas;
            if (canvas == null)
                return screen;
            Vector3 world;
            if (canvas.renderMode != RenderMode.ScreenSpaceOverlay)
            {
                Camera camera = canvas.worldCamera;
                if (camera == null)
                    return Vector2.zero;
                Ray ray = camera.ScreenPointToRay(screen);
                Transform text = m_TextGraphic.transform;
                float distance;
                new Plane(text.forward, text.position).Raycast(ray, out distance);
                world = ray.GetPoint(distance);
            }
            else
            {
                world = new Vector3(screen.x, screen.y, 0f);
            }
            return m_TextGraphic.transform.InverseTransformPoint(world);
        }

        bool AcceptsDrag(PointerEventArgs args)
        {
            return IsLive() && IsInteractive() && args.pointerButton == PointerButton.Left && m_TextGraphic != null
                && (m_Keyboard == null || m_HideKeyboardTextBox);
        }

        // The press that gives focus keeps the whole value selected; a press in a field that has
        // focus already puts the caret at the pressed character.
        public override void HandlePointerPress(PointerEventArgs args)
        {
            if (!AcceptsDrag(args))
                return;
            EventSystem.PrimarySystem.SetSelection(gameObject, args);
            bool hadFocus = m_HasInputFocus;
            base.HandlePointerPress(args);
            if (!editsInPlace() && (m_Keyboard == null || !m_Keyboard.active))
            {
                HandleSelect(args);
                return;
            }
            if (hadFocus)
            {
                Vector2 local;
                RectTransformUtility.ScreenPointToLocalPointInRectangle(m_TextGraphic.rectTransform, args.pointerPressRaycast.hitScreenPosition,
                    args.pressRaycastCamera, out local);
                int index = CharacterIndexAt(local) + m_WindowStart;
                m_AnchorIndex = ClampIndex(index);
                m_FocusIndex = ClampIndex(index);
            }
            RefreshDisplayedText();
            args.Consume();
        }

        public virtual void HandleDragBegin(PointerEventArgs args)
        {
            if (AcceptsDrag(args))
                m_DragActive = true;
        }

        public virtual void HandleDragEnd(PointerEventArgs args)
        {
            if (AcceptsDrag(args))
                m_DragActive = false;
        }

        public virtual void HandleDrag(PointerEventArgs args)
        {
            if (!AcceptsDrag(args))
                return;
            Vector2 position = Vector2.zero;
            if (!MultiDisplayPointer.TryGetDragPosition(args, ref position))
                return;
            Vector2 local;
            RectTransformUtility.ScreenPointToLocalPointInRectangle(m_TextGraphic.rectTransform, position, args.pressRaycastCamera, out local);
            m_FocusIndex = ClampIndex(CharacterIndexAt(local) + m_WindowStart);
            RequestCaretRebuild();
            m_DragOutside = !RectTransformUtility.RectangleContainsScreenPoint(m_TextGraphic.rectTransform, args.pointerPosition, args.pressRaycastCamera);
            if (m_DragOutside && m_DragRoutine == null)
                m_DragRoutine = StartCoroutine(DragScrollRoutine(args));
            args.Consume();
        }

        // While the pointer is held outside the text, the focus walks toward it in real time.
        IEnumerator DragScrollRoutine(PointerEventArgs args)
        {
            while (m_DragActive && m_DragOutside)
            {
                Vector2 position = Vector2.zero;
                if (!MultiDisplayPointer.TryGetDragPosition(args, ref position))
                    break;
                Vector2 local;
                RectTransformUtility.ScreenPointToLocalPointInRectangle(m_TextGraphic.rectTransform, position, args.pressRaycastCamera, out local);
                Rect rect = m_TextGraphic.rectTransform.rect;
                if (isMultiLine)
                {
                    if (local.y > rect.yMax)
                        StepUp(true, true);
                    else if (local.y < rect.yMin)
                        StepDown(true, true);
                }
                else
                {
                    if (local.x < rect.xMin)
                        StepLeft(true, false);
                    else if (local.x > rect.xMax)
                        StepRight(true, false);
                }
                RefreshDisplayedText();
                float wait = isMultiLine ? 0.1f : 0.05f;
                if (m_ScrollWait == null)
                    m_ScrollWait = new WaitForSecondsRealtime(wait);
                else
                    m_ScrollWait.waitTime = wait;
                yield return m_ScrollWait;
            }
            m_DragRoutine = null;
        }

        protected bool IsSelectionVisible()
        {
            int anchor = selectionAnchorIndex;
            int focus = selectionFocusIndex;
            return m_WindowStart <= anchor && m_WindowStart <= focus && m_WindowEnd >= anchor && m_WindowEnd >= focus;
        }
    }
}
