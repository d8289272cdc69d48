using System.Runtime.CompilerServices;
using System.Threading;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectTransform : Transform
    {
        public enum Edge
        {
            Left = 0,
            Right = 1,
            Top = 2,
            Bottom = 3
        }

        public enum Axis
        {
            Horizontal = 0,
            Vertical = 1
        }

        public delegate void ReapplyDrivenProperties(RectTransform driven);

        static ReapplyDrivenProperties s_ReapplyDrivenProperties;

        public static event ReapplyDrivenProperties reapplyDrivenProperties
        {
            add { DelegateFields.Add(ref s_ReapplyDrivenProperties, value); }
            remove { DelegateFields.Remove(ref s_ReapplyDrivenProperties, value); }
        }

        public Rect rect { get { Rect value; get_rect_Injected(out value); return value; } }

        public Vector2 anchorMin
        {
            get { Vector2 value; get_anchorMin_Injected(out value); return value; }
            set { set_anchorMin_Injected(ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; get_anchorMax_Injected(out value); return value; }
            set { set_anchorMax_Injected(ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; get_anchoredPosition_Injected(out value); return value; }
            set { set_anchoredPosition_Injected(ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; get_sizeDelta_Injected(out value); return value; }
            set { set_sizeDelta_Injected(ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; get_pivot_Injected(out value); return value; }
            set { set_pivot_Injected(ref value); }
        }

        // The z of the local position is written back as read for x and y.
        public Vector3 anchoredPosition3D
        {
            set
            {
                anchoredPosition = new Vector2(value.x, value.y);
                Vector3 local = localPosition;
                local.z = value.z;
                localPosition = local;
            }
        }

        // The lower-left corner relative to the lower-left anchor.
        public Vector2 offsetMin
        {
            set
            {
                Vector2 offset = value - (anchoredPosition - Vector2.Scale(sizeDelta, pivot));
                sizeDelta -= offset;
                anchoredPosition += Vector2.Scale(offset, Vector2.one - pivot);
            }
        }

        // The upper-right corner relative to the upper-right anchor.
        public Vector2 offsetMax
        {
            set
            {
                Vector2 offset = value - (anchoredPosition + Vector2.Scale(sizeDelta, Vector2.one - pivot));
                sizeDelta = offset + sizeDelta;
                anchoredPosition += Vector2.Scale(offset, pivot);
            }
        }

        internal const string LocalCornersError = "GetLocalCorners needs an array of at least four elements.";
        internal const string WorldCornersError = "GetWorldCorners needs an array of at least four elements.";

        // Clockwise from the lower left; elements past the fourth are left alone.
        public void GetLocalCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError(LocalCornersError);
                return;
            }
            Rect r = rect;
            float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
            fourCornersArray[0] = new Vector3(x0, y0, 0);
            fourCornersArray[1] = new Vector3(x0, y1, 0);
            fourCornersArray[2] = new Vector3(x1, y1, 0);
            fourCornersArray[3] = new Vector3(x1, y0, 0);
        }

        public void GetWorldCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError(WorldCornersError);
                return;
            }
            GetLocalCorners(fourCornersArray);
            Matrix4x4 toWorld = transform.localToWorldMatrix;
            for (int i = 0; i < 4; i++)
                fourCornersArray[i] = toWorld.MultiplyPoint(fourCornersArray[i]);
        }

        // Values outside the enumeration act as Left.
        public void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
        {
            int axis = (edge == Edge.Top || edge == Edge.Bottom) ? 1 : 0;
            bool end = edge == Edge.Top || edge == Edge.Right;
            float anchor = end ? 1 : 0;

            Vector2 value = anchorMin;
            value[axis] = anchor;
            anchorMin = value;
            value = anchorMax;
            value[axis] = anchor;
            anchorMax = value;

            Vector2 size2 = sizeDelta;
            size2[axis] = size;
            sizeDelta = size2;

            Vector2 position = anchoredPosition;
            float pivotOnAxis = pivot[axis];
            position[axis] = end ? (-inset - (1 - pivotOnAxis) * size) : (inset + pivotOnAxis * size);
            anchoredPosition = position;
        }

        // An axis other than 0 or 1 raises the Vector2 indexer's exception before anything is written.
        public void SetSizeWithCurrentAnchors(Axis axis, float size)
        {
            int i = (int)axis;
            Vector2 s = sizeDelta;
            Vector2 parentSize = GetParentSize();
            s[i] = size - parentSize[i] * (anchorMax[i] - anchorMin[i]);
            sizeDelta = s;
        }

        // Only a rect transform parent has a size; any other parent counts as none.
        internal Vector2 GetParentSize()
        {
            Transform parent = GetParent();
            RectTransform rectParent = parent != null && parent.GetType() == typeof(RectTransform) ? (RectTransform)parent : null;
            if (!rectParent)
                return Vector2.zero;
            Rect r = rectParent.rect;
            return new Vector2(r.width, r.height);
        }

        // The engine calls this by name when a driven rect transform must have its driven
        // properties applied again.
        internal static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handler = s_ReapplyDrivenProperties;
            if (handler != null)
                handler(driven);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_rect_Injected(out Rect ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchorMin_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchorMin_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchorMax_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchorMax_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchoredPosition_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchoredPosition_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_sizeDelta_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_sizeDelta_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_pivot_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_pivot_Injected(ref Vector2 value);
    }
}
