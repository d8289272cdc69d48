using System;
using System.Collections;

namespace KestuEngine.UI
{
    // The caret and the selection highlight: one mesh on a hidden object that sits behind the
    // text graphic in the text's own local space, and the caret's blink. Quads are built from
    // the text graphic's layout, which holds only the visible window.
    public partial class InputField
    {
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

        // Nothing is drawn where the keyboard shows its own text box. The caret object is made by
        // the first rebuild that needs it, as the first sibling of the text so it draws behind.
        void RebuildCaretMesh()
        {
            if (!hidesKeyboardTextBox)
                return;
            if (m_CaretRenderer == null && m_TextGraphic != null)
            {
                var caret = new GameObject(gameObject.name + UITexts.InputFieldCaretSuffix, typeof(RectTransform), typeof(CanvasRenderer));
                caret.hideFlags = HideFlags.DontSave;
                caret.transform.SetParent(m_TextGraphic.transform.parent, true);
                caret.transform.SetAsFirstSibling();
                caret.layer = gameObject.layer;
                m_CaretRectTransform = (RectTransform)caret.transform;
                m_CaretRenderer = caret.GetComponent<CanvasRenderer>();
                m_CaretRenderer.SetMaterial(m_TextGraphic.ModifyRenderMaterial(Graphic.defaultGraphicMaterial), Texture2D.whiteTexture);
                caret.AddComponent<LayoutElement>().IgnoresLayout = true;
                AlignCaretRect();
            }
            if (m_CaretRenderer == null)
                return;
            if (m_CaretMesh == null)
                m_CaretMesh = new Mesh();
            FillCaretMesh(m_CaretMesh);
            m_CaretRenderer.SetMesh(m_CaretMesh);
        }

        protected void AlignCaretRect()
        {
            if (m_TextGraphic == null || m_CaretRectTransform == null)
                return;
            RectTransform text = m_TextGraphic.rectTransform;
            RectTransform caret = m_CaretRectTransform;
            if (caret.localPosition != text.localPosition || caret.localRotation != text.localRotation || caret.localScale != text.localScale
                || caret.anchorMin != text.anchorMin || caret.anchorMax != text.anchorMax || caret.anchoredPosition != text.anchoredPosition
                || caret.sizeDelta != text.sizeDelta || caret.pivot != text.pivot)
            {
                caret.localPosition = text.localPosition;
                caret.localRotation = text.localRotation;
                caret.localScale = text.localScale;
                caret.anchorMin = text.anchorMin;
                caret.anchorMax = text.anchorMax;
                caret.anchoredPosition = text.anchoredPosition;
                caret.sizeDelta = text.sizeDelta;
                caret.pivot = text.pivot;
            }
        }

        void RefreshCaretMaterial()
        {
            if (m_TextGraphic == null || m_CaretRenderer == null)
                return;
            m_CaretRenderer.SetMaterial(m_TextGraphic.ModifyRenderMaterial(Graphic.defaultGraphicMaterial), Texture2D.whiteTexture);
        }

        // Without focus the mesh is emptied.
        protected void FillCaretMesh(Mesh mesh)
        {
            var helper = new VertexHelper();
            try
            {
                if (m_HasInputFocus)
                {
                    Vector2 rounding = m_TextGraphic.PixelSnapPoint(Vector2.zero);
                    if (!hasSelection)
                        BuildCaretQuad(helper, rounding);
                    else
                        BuildSelectionQuads(helper, rounding);
                }
                helper.WriteToMesh(mesh);
            }
            finally
            {
                helper.ReturnLists();
            }
        }

        void PrepareCaretVertices()
        {
            if (m_CaretVertices != null)
                return;
            m_CaretVertices = new UIVertex[4];
            for (int i = 0; i < 4; i++)
            {
                m_CaretVertices[i] = UIVertex.simpleVertex;
                m_CaretVertices[i].uv0 = Vector2.zero;
            }
        }

        void BuildCaretQuad(VertexHelper helper, Vector2 rounding)
        {
            if (!m_CaretVisible)
                return;
            PrepareCaretVertices();
            float width = m_CaretThickness;
            int k = Math.Max(0, selectionAnchorIndex - m_WindowStart);
            TextGenerator generator = m_TextGraphic.renderGenerator;
            if (generator == null || generator.lineCount == 0)
                return;
            float density = m_TextGraphic.pixelDensity;
            var characters = generator.characters;
            float x = k < characters.Count ? characters[k].cursorPos.x : 0f;
            x = Math.Min(x / density, m_TextGraphic.rectTransform.rect.xMax);
            int line = LineOfCharacter(k, generator);
            UILineInfo info = generator.lines[line];
            float top = info.topY / density;
            float height = info.height / density;
            Color32 colour = caretColor;
            for (int i = 0; i < 4; i++)
                m_CaretVertices[i].color = colour;
            m_CaretVertices[0].position = new Vector3(x, top - height, 0f);
            m_CaretVertices[1].position = new Vector3(x + width, top - height, 0f);
            m_CaretVertices[2].position = new Vector3(x + width, top, 0f);
            m_CaretVertices[3].position = new Vector3(x, top, 0f);
            if (rounding != Vector2.zero)
            {
                for (int i = 0; i < 4; i++)
                {
                    Vector3 p = m_CaretVertices[i].position;
                    m_CaretVertices[i].position = new Vector3(p.x + rounding.x, p.y + rounding.y, 0f);
                }
            }
            helper.AppendQuad(m_CaretVertices);
            PlaceCompositionWindow(m_CaretVertices[0].position);
        }

        // The IME's candidate window goes to the caret: its screen position with y from the top.
        void PlaceCompositionWindow(Vector3 caretCorner)
        {
            float height = Screen.height;
            Canvas canvas = m_TextGraphic.canvas;
            Camera camera = null;
            if (canvas != null)
            {
                int display = canvas.targetDisplay;
                if (display > 0 && display < Display.displays.Length)
                    height = Display.displays[display].renderingHeight;
                if (canvas.renderMode != RenderMode.ScreenSpaceOverlay)
                    camera = canvas.worldCamera;
            }
            Vector3 world = m_CaretRectTransform != null ? m_CaretRectTransform.TransformPoint(caretCorner) : caretCorner;
            Vector2 screen = RectTransformUtility.WorldToScreenPoint(camera, world);
            UIInputSource input = GetInputSource();
            if (input != null)
                input.compositionCursorPos = new Vector2(screen.x, height - screen.y);
        }

        // One quad per line the selection touches; a line end beyond the rectangle is drawn to
        // its right edge.
        void BuildSelectionQuads(VertexHelper helper, Vector2 rounding)
        {
            int start = Math.Max(0, selectionAnchorIndex - m_WindowStart);
            int end = Math.Max(0, selectionFocusIndex - m_WindowStart);
            if (start > end)
            {
                int swap = start;
                start = end;
                end = swap;
            }
            end -= 1;
            TextGenerator generator = m_TextGraphic.renderGenerator;
            if (generator.lineCount <= 0)
                return;
            float density = m_TextGraphic.pixelDensity;
            Rect rect = m_TextGraphic.rectTransform.rect;
            var characters = generator.characters;
            var lines = generator.lines;
            int line = LineOfCharacter(start, generator);
            int lineEnd = LineLastIndex(generator, line);
            UIVertex vertex = UIVertex.simpleVertex;
            vertex.uv0 = Vector2.zero;
            vertex.color = m_SelectionTint;
            int count = Math.Min(generator.characterCount, characters.Count);
            for (int c = start; c <= end && c < count; c++)
            {
                if (c != lineEnd && c != end)
                    continue;
                UILineInfo info = lines[Math.Min(line, lines.Count - 1)];
                var p0 = new Vector2(characters[start].cursorPos.x / density, info.topY / density);
                var p1 = new Vector2((characters[c].cursorPos.x + characters[c].charWidth) / density, p0.y - info.height / density);
                if (p1.x > rect.xMax || p1.x < rect.xMin)
                    p1.x = rect.xMax;
                int first = helper.vertexCount;
                AppendSelectionCorner(helper, vertex, p0.x, p1.y, rounding);
                AppendSelectionCorner(helper, vertex, p1.x, p1.y, rounding);
                AppendSelectionCorner(helper, vertex, p1.x, p0.y, rounding);
                AppendSelectionCorner(helper, vertex, p0.x, p0.y, rounding);
                helper.AppendTriangle(first, first + 1, first + 2);
                helper.AppendTriangle(first + 2, first + 3, first);
                start = c + 1;
                line++;
                lineEnd = LineLastIndex(generator, line);
            }
        }

        static void AppendSelectionCorner(VertexHelper helper, UIVertex vertex, float x, float y, Vector2 rounding)
        {
            vertex.position = new Vector3(x + rounding.x, y + rounding.y, 0f);
            helper.AppendVertex(vertex);
        }
    }
}
