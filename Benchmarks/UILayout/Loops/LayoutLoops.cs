// The loops behind kestu_bench_ui_layout.
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace UILayoutBench
{
    public static class LayoutLoops
    {
        const int kRows = 20;
        const int kCells = 9;
        const float kCellWidth = 20f, kCellHeight = 12f, kSpacing = 2f, kPadding = 4f;
        const int kQuads = 1000;

        static RectTransform s_Root;
        static readonly float[] s_Rects = new float[(1 + kRows + kRows * kCells) * 4];
        static VertexHelper s_Helper;
        static Outline s_Outline;
        static List<UIVertex> s_QuadVertices;
        static List<int> s_QuadIndices;
        static List<UIVertex> s_Stream;
        static List<UIVertex> s_Copies;

        const int kFlatChildren = 100;
        static RectTransform s_Grid;
        static RectTransform s_Row;
        static RectTransform[] s_GridChildren;

        static RectTransform Flat<T>(string name, out RectTransform[] children) where T : LayoutGroup
        {
            RectTransform rect = Rect(name, null);
            rect.sizeDelta = new Vector2(1000f, 1000f);
            rect.gameObject.AddComponent<T>();
            children = new RectTransform[kFlatChildren];
            for (int i = 0; i < kFlatChildren; i++)
            {
                children[i] = Rect("Child", rect);
                var element = children[i].gameObject.AddComponent<LayoutElement>();
                element.PreferredWidth = 8f;
                element.PreferredHeight = 8f;
            }
            return rect;
        }

        static RectTransform Rect(string name, Transform parent)
        {
            var rect = (RectTransform)new GameObject(name, typeof(RectTransform)).transform;
            rect.SetParent(parent, false);
            return rect;
        }

        public static int Prepare(int unused)
        {
            s_Root = Rect("Menu", null);
            s_Root.sizeDelta = new Vector2(400f, 400f);
            var column = s_Root.gameObject.AddComponent<VerticalLayoutGroup>();
            column.spacing = kSpacing;
            column.Padding = new RectOffset(4, 4, 4, 4);
            column.forceExpandHeight = false;
            for (int r = 0; r < kRows; r++)
            {
                RectTransform row = Rect("Row", s_Root);
                var group = row.gameObject.AddComponent<HorizontalLayoutGroup>();
                group.spacing = kSpacing;
                group.forceExpandWidth = false;
                for (int c = 0; c < kCells; c++)
                {
                    var element = Rect("Cell", row).gameObject.AddComponent<LayoutElement>();
                    element.PreferredWidth = kCellWidth;
                    element.PreferredHeight = kCellHeight;
                }
            }

            s_Grid = Flat<GridLayoutGroup>("Grid", out s_GridChildren);
            s_Grid.GetComponent<GridLayoutGroup>().cellSize = new Vector2(90f, 90f);
            RectTransform[] rowChildren;
            s_Row = Flat<HorizontalLayoutGroup>("Row", out rowChildren);

            s_QuadVertices = new List<UIVertex>();
            s_QuadIndices = new List<int>();
            for (int q = 0; q < kQuads; q++)
            {
                for (int i = 0; i < 4; i++)
                {
                    UIVertex vertex = UIVertex.simpleVertex;
                    vertex.position = new Vector3(q + (i & 1), i >> 1, 0f);
                    s_QuadVertices.Add(vertex);
                }
                int s = q * 4;
                s_QuadIndices.AddRange(new[] {s, s + 1, s + 2, s + 2, s + 3, s});
            }
            s_Helper = new VertexHelper();
            s_Outline = new GameObject("Outlined", typeof(RectTransform)).AddComponent<Outline>();
            s_Stream = new List<UIVertex>();
            s_Helper.SetFromVertexStream(s_QuadVertices, s_QuadIndices);
            s_Helper.ReadTriangleStream(s_Stream);
            s_Copies = new List<UIVertex>(5 * s_Stream.Count);
            return 0;
        }

        public static int RebuildNested(int count)
        {
            for (int i = 0; i < count; i++)
                LayoutRebuildTask.RebuildNow(s_Root);
            return count;
        }

        public static int RebuildGrid(int count)
        {
            for (int i = 0; i < count; i++)
                LayoutRebuildTask.RebuildNow(s_Grid);
            return count;
        }

        public static int RebuildRow(int count)
        {
            for (int i = 0; i < count; i++)
                LayoutRebuildTask.RebuildNow(s_Row);
            return count;
        }

        // The grid's 100 cells set directly, ten to a row.
        public static int SetRectsDirectly(int count)
        {
            var corner = new Vector2(0f, 1f);
            var cell = new Vector2(90f, 90f);
            for (int n = 0; n < count; n++)
            {
                for (int i = 0; i < kFlatChildren; i++)
                {
                    RectTransform child = s_GridChildren[i];
                    child.anchorMin = corner;
                    child.anchorMax = corner;
                    child.sizeDelta = cell;
                    child.anchoredPosition = new Vector2(90f * (i % 10) + 45f, -90f * (i / 10) - 45f);
                }
            }
            return count;
        }

        // The same rectangles (x, y from the top-left, width, height) by direct arithmetic.
        public static int PlaceByArithmetic(int count)
        {
            for (int n = 0; n < count; n++)
            {
                float width = s_Root.sizeDelta.x;
                s_Rects[0] = 0f;
                s_Rects[1] = 0f;
                s_Rects[2] = width;
                s_Rects[3] = s_Root.sizeDelta.y;
                float rowWidth = width - 2f * kPadding;
                float y = kPadding;
                int at = 4;
                for (int r = 0; r < kRows; r++)
                {
                    s_Rects[at++] = kPadding;
                    s_Rects[at++] = y;
                    s_Rects[at++] = rowWidth;
                    s_Rects[at++] = kCellHeight;
                    float x = 0f;
                    for (int c = 0; c < kCells; c++)
                    {
                        s_Rects[at++] = x;
                        s_Rects[at++] = 0f;
                        s_Rects[at++] = kCellWidth;
                        s_Rects[at++] = kCellHeight;
                        x += kCellWidth + kSpacing;
                    }
                    y += kCellHeight + kSpacing;
                }
            }
            return count;
        }

        public static int OutlineQuads(int count)
        {
            for (int i = 0; i < count; i++)
            {
                s_Helper.EmptyLists();
                s_Helper.SetFromVertexStream(s_QuadVertices, s_QuadIndices);
                s_Outline.ModifyMesh(s_Helper);
            }
            return s_Helper.vertexCount;
        }

        public static int CopyVertexList(int count)
        {
            float[] dx = {1f, 1f, -1f, -1f, 0f};
            float[] dy = {-1f, 1f, -1f, 1f, 0f};
            for (int n = 0; n < count; n++)
            {
                s_Copies.Clear();
                for (int copy = 0; copy < 5; copy++)
                {
                    for (int i = 0; i < s_Stream.Count; i++)
                    {
                        UIVertex vertex = s_Stream[i];
                        vertex.position.x += dx[copy];
                        vertex.position.y += dy[copy];
                        s_Copies.Add(vertex);
                    }
                }
            }
            return s_Copies.Count;
        }
    }
}
