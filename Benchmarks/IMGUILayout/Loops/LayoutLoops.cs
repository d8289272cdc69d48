// The managed side of kestu_bench_imgui_layout: a screen of 100 laid-out rectangles (ten
// rows of ten) taken through a display's Layout and Repaint passes, against the same rectangles
// computed by a plain loop; and the width measure of a three-level tree of groups, against a
// direct sum of the same widths and margins.
using KestuEngine;

namespace IMGUILayoutBench
{
    public class LayoutScreen : MonoBehaviour
    {
        public GUIStyle style;
        public float sum;

        public void OnGUI()
        {
            for (int row = 0; row < LayoutLoops.kRows; ++row)
            {
                GUILayout.BeginHorizontal();
                for (int column = 0; column < LayoutLoops.kColumns; ++column)
                    sum += GUILayoutUtility.GetRect(LayoutLoops.kWidth, LayoutLoops.kHeight, style).x;
                GUILayout.EndHorizontal();
            }
        }
    }

    public static class LayoutLoops
    {
        public const int kRows = 10;
        public const int kColumns = 10;
        public const float kWidth = 40;
        public const float kHeight = 20;
        public const int kMargin = 4;
        const int kFanOut = 4;

        static LayoutScreen s_Screen;
        static GUILayoutGroup s_Tree;
        static float[] s_LeafWidths;

        public static int Prepare(int unused)
        {
            var style = new GUIStyle();
            style.margin = new RectOffset(kMargin, kMargin, kMargin, kMargin);
            style.stretchWidth = false;
            s_Screen = new GameObject("layout screen").AddComponent<LayoutScreen>();
            s_Screen.style = style;
            s_Screen.enabled = false;

            // Four groups of four rows of four leaves, alternating direction by level.
            s_Tree = new GUILayoutGroup();
            s_LeafWidths = new float[kFanOut * kFanOut * kFanOut];
            int leaf = 0;
            for (int i = 0; i < kFanOut; ++i)
            {
                var column = new GUILayoutGroup();
                for (int j = 0; j < kFanOut; ++j)
                {
                    var row = new GUILayoutGroup();
                    row.isVertical = false;
                    for (int k = 0; k < kFanOut; ++k)
                    {
                        float width = 10 + leaf;
                        s_LeafWidths[leaf++] = width;
                        row.Add(new GUILayoutEntry(width, width, 10, 10, style));
                    }
                    column.Add(row);
                }
                s_Tree.Add(column);
            }
            return 0;
        }

        // 1 takes the screen into the GUI's passes, 0 leaves it out.
        public static int Enable(int on)
        {
            s_Screen.enabled = on != 0;
            return 0;
        }

        // The screen's rectangles, row by row, as the layout places them.
        public static int PlainRects(int count)
        {
            float sum = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int row = 0; row < kRows; ++row)
                {
                    for (int column = 0; column < kColumns; ++column)
                    {
                        var rect = new Rect(column * (kWidth + kMargin), row * (kHeight + kMargin), kWidth, kHeight);
                        sum += rect.x;
                    }
                }
            }
            return (int)sum;
        }

        public static int MeasureTree(int count)
        {
            float sum = 0;
            for (int n = 0; n < count; ++n)
            {
                s_Tree.maxWidth = 0;
                s_Tree.MeasureWidth();
                sum += s_Tree.minWidth;
            }
            return (int)sum;
        }

        // The widest row: its leaves' widths and the margins between them.
        public static int DirectSum(int count)
        {
            float sum = 0;
            for (int n = 0; n < count; ++n)
            {
                float widest = 0;
                for (int row = 0; row < kFanOut * kFanOut; ++row)
                {
                    float width = 0;
                    for (int k = 0; k < kFanOut; ++k)
                        width += s_LeafWidths[row * kFanOut + k] + (k == 0 ? 0 : kMargin);
                    widest = Mathf.Max(widest, width);
                }
                sum += widest;
            }
            return (int)sum;
        }
    }
}
