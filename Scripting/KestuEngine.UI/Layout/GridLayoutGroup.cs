using System;

namespace KestuEngine.UI
{
    // Children in a grid of equal cells: every child gets exactly the cell size, whatever its own
    // layout sizes.
    [AddComponentMenu("Layout/Grid Layout Group")]
    public class GridLayoutGroup : LayoutGroup
    {
        public enum Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 }
        public enum Axis { Horizontal = 0, Vertical = 1 }
        public enum Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 }

        [SerializeField] protected Corner m_StartCorner = Corner.UpperLeft;
        [SerializeField] protected Axis m_StartAxis = Axis.Horizontal;
        [SerializeField] protected Vector2 m_CellSize = new Vector2(100f, 100f);
        [SerializeField] protected Vector2 m_Spacing = Vector2.zero;
        [SerializeField] protected Constraint m_Constraint = Constraint.Flexible;
        [SerializeField] protected int m_ConstraintCount = 2;

        protected GridLayoutGroup()
        {
        }

        public Corner startCorner { get { return m_StartCorner; } set { SetProperty(ref m_StartCorner, value); } }
        public Axis startAxis { get { return m_StartAxis; } set { SetProperty(ref m_StartAxis, value); } }
        public Vector2 cellSize { get { return m_CellSize; } set { SetFinite(ref m_CellSize, value, "cellSize"); } }
        public Vector2 spacing { get { return m_Spacing; } set { SetFinite(ref m_Spacing, value, "spacing"); } }
        public Constraint constraint { get { return m_Constraint; } set { SetProperty(ref m_Constraint, value); } }
        public int constraintCount { get { return m_ConstraintCount; } set { SetProperty(ref m_ConstraintCount, Mathf.Max(1, value)); } }

        void SetFinite(ref Vector2 field, Vector2 value, string setting)
        {
            if (float.IsNaN(value.x) || float.IsNaN(value.y) || float.IsInfinity(value.x) || float.IsInfinity(value.y))
            {
                Debug.LogError(string.Format(UITexts.NonFiniteLayoutValue, setting, value), this);
                return;
            }
            SetProperty(ref field, value);
        }

        // A count from a cell division, held within the int range before converting (a tiny
        // positive cell step would overflow it); NaN counts as unbounded.
        static int FloorCount(float value)
        {
            if (float.IsNaN(value) || value >= int.MaxValue)
                return int.MaxValue;
            if (value <= int.MinValue)
                return int.MinValue;
            return (int)Math.Floor(value);
        }

        static int CeilDivide(int n, int count)
        {
            return Mathf.CeilToInt(n / (float)count - 0.001f);
        }

        // Cells that fit along an axis of the given size: unbounded when a cell takes no room.
        int CellsThatFit(int axis, float size)
        {
            float step = m_CellSize[axis] + m_Spacing[axis];
            if (step <= 0f)
                return int.MaxValue;
            float padding = axis == 0 ? m_Padding.horizontal : m_Padding.vertical;
            return Mathf.Max(1, FloorCount((size - padding + m_Spacing[axis] + 0.001f) / step));
        }

        public override void CalculateHorizontalInput()
        {
            base.CalculateHorizontalInput();
            int n = rectChildren.Count;
            int minColumns, preferredColumns;
            if (m_Constraint == Constraint.FixedColumnCount)
                minColumns = preferredColumns = m_ConstraintCount;
            else if (m_Constraint == Constraint.FixedRowCount)
                minColumns = preferredColumns = CeilDivide(n, m_ConstraintCount);
            else
            {
                minColumns = 1;
                preferredColumns = Mathf.CeilToInt(Mathf.Sqrt(n));
            }
            SetAxisTotals(WidthFor(minColumns), WidthFor(preferredColumns), -1f, 0);
        }

        float WidthFor(int columns)
        {
            return m_Padding.horizontal + (m_CellSize.x + m_Spacing.x) * columns - m_Spacing.x;
        }

        public override void CalculateVerticalInput()
        {
            int n = rectChildren.Count;
            int rows;
            if (m_Constraint == Constraint.FixedRowCount)
                rows = m_ConstraintCount;
            else if (m_Constraint == Constraint.FixedColumnCount)
                rows = CeilDivide(n, m_ConstraintCount);
            else
                rows = Mathf.CeilToInt(n / (float)CellsThatFit(0, rectTransform.rect.size.x));
            float height = m_Padding.vertical + (m_CellSize.y + m_Spacing.y) * rows - m_Spacing.y;
            SetAxisTotals(height, height, -1f, 1);
        }

        public override void ApplyHorizontalLayout()
        {
            PlaceCells(0);
        }

        public override void ApplyVerticalLayout()
        {
            PlaceCells(1);
        }

        // The horizontal pass only anchors and sizes the children; the vertical one places them,
        // rows downwards from the top edge and columns rightwards from the left edge.
        void PlaceCells(int axis)
        {
            int n = rectChildren.Count;
            if (axis == 0)
            {
                for (int i = 0; i < n; i++)
                {
                    RectTransform child = rectChildren[i];
                    m_Tracker.Add(this, child, DrivenTransformProperties.Anchors | DrivenTransformProperties.AnchoredPosition | DrivenTransformProperties.SizeDelta);
                    child.anchorMin = Vector2.up;
                    child.anchorMax = Vector2.up;
                    child.sizeDelta = m_CellSize;
                }
                return;
            }

            Vector2 size = rectTransform.rect.size;
            int columns, rows;
            if (m_Constraint == Constraint.FixedColumnCount)
            {
                columns = m_ConstraintCount;
                rows = CeilDivide(n, columns);
            }
            else if (m_Constraint == Constraint.FixedRowCount)
            {
                rows = m_ConstraintCount;
                columns = CeilDivide(n, rows);
            }
            else
            {
                columns = CellsThatFit(0, size.x);
                rows = CellsThatFit(1, size.y);
            }

            int cellsPerMainAxis, actualColumns, actualRows;
            if (m_StartAxis == Axis.Horizontal)
            {
                cellsPerMainAxis = columns;
                actualColumns = Mathf.Clamp(columns, 1, n);
                actualRows = Mathf.Clamp(rows, 1, Mathf.CeilToInt(n / (float)cellsPerMainAxis));
            }
            else
            {
                cellsPerMainAxis = rows;
                actualRows = Mathf.Clamp(rows, 1, n);
                actualColumns = Mathf.Clamp(columns, 1, Mathf.CeilToInt(n / (float)cellsPerMainAxis));
            }

            var required = new Vector2(actualColumns * m_CellSize.x + (actualColumns - 1) * m_Spacing.x,
                actualRows * m_CellSize.y + (actualRows - 1) * m_Spacing.y);
            var start = new Vector2(AlignedStartOffset(0, required.x), AlignedStartOffset(1, required.y));
            int cornerX = (int)m_StartCorner % 2;
            int cornerY = (int)m_StartCorner / 2;
            for (int i = 0; i < n; i++)
            {
                int column, row;
                if (m_StartAxis == Axis.Horizontal)
                {
                    column = i % cellsPerMainAxis;
                    row = i / cellsPerMainAxis;
                }
                else
                {
                    column = i / cellsPerMainAxis;
                    row = i % cellsPerMainAxis;
                }
                if (cornerX == 1)
                    column = actualColumns - 1 - column;
                if (cornerY == 1)
                    row = actualRows - 1 - row;
                PlaceChildAlongAxis(rectChildren[i], 0, start.x + (m_CellSize.x + m_Spacing.x) * column, m_CellSize.x);
                PlaceChildAlongAxis(rectChildren[i], 1, start.y + (m_CellSize.y + m_Spacing.y) * row, m_CellSize.y);
            }
        }
    }
}
