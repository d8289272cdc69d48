using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Transform : Component, IEnumerable
    {
        public Vector3 position
        {
            get { Vector3 value; get_position_Injected(out value); return value; }
            set { set_position_Injected(ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; get_localPosition_Injected(out value); return value; }
            set { set_localPosition_Injected(ref value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; get_rotation_Injected(out value); return value; }
            set { set_rotation_Injected(ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; get_localRotation_Injected(out value); return value; }
            set { set_localRotation_Injected(ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; get_localScale_Injected(out value); return value; }
            set { set_localScale_Injected(ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; get_lossyScale_Injected(out value); return value; }
        }

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; get_worldToLocalMatrix_Injected(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; get_localToWorldMatrix_Injected(out value); return value; }
        }

        public Vector3 forward
        {
            get { return rotation * Vector3.forward; }
        }

        // Layout code re-parents rect transforms with SetParent(p, false); keeping the world
        // placement here usually rescales them, so the property warns but still does it.
        public Transform parent
        {
            get { return GetParent(); }
            set
            {
                if (GetType() == typeof(RectTransform))
                    Debug.LogWarning(RectParentWarning, this);
                SetParent(value, true);
            }
        }

        internal const string RectParentWarning =
            "The parent of a RectTransform was set through the parent property, which keeps its world placement; call SetParent(parent, false) to keep its layout instead.";

        internal Transform parentInternal
        {
            get { return GetParent(); }
            set { SetParent(value, true); }
        }

        public Transform root { get { return GetRoot(); } }

        public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetParent(Transform parent)
        {
            SetParent(parent, true);
        }

        public void SetPositionAndRotation(Vector3 position, Quaternion rotation)
        {
            SetPositionAndRotation_Injected(ref position, ref rotation);
        }

        // One read and one write of the world position, whatever the space.
        public void Translate(Vector3 translation, [Internal.DefaultValue("Space.Self")] Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                position += TransformDirection(translation);
        }

        public void Translate(Vector3 translation)
        {
            Translate(translation, Space.Self);
        }

        // The angle in degrees; the engine turns by radians. Only Self turns the axis into world
        // space: any other value, unlike Translate's test, takes the axis as a world axis.
        public void Rotate(Vector3 axis, float angle, [Internal.DefaultValue("Space.Self")] Space relativeTo)
        {
            if (relativeTo == Space.Self)
                axis = transform.TransformDirection(axis);
            RotateAroundInternal(axis, angle * 0.0174532924f);
        }

        public void Rotate(Vector3 axis, float angle)
        {
            Rotate(axis, angle, Space.Self);
        }

        internal void RotateAroundInternal(Vector3 axis, float angle)
        {
            RotateAroundInternal_Injected(ref axis, angle);
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 result; TransformDirection_Injected(ref direction, out result); return result;
        }

        public Vector3 TransformPoint(Vector3 point)
        {
            Vector3 result; TransformPoint_Injected(ref point, out result); return result;
        }

        public Vector3 InverseTransformPoint(Vector3 point)
        {
            Vector3 result; InverseTransformPoint_Injected(ref point, out result); return result;
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        // Reads the child count on every step, so children added or removed during a loop move
        // its end.
        class Enumerator : IEnumerator
        {
            Transform outer;
            int currentIndex = -1;

            internal Enumerator(Transform outer)
            {
                this.outer = outer;
            }

            public object Current
            {
                get { return outer.GetChild(currentIndex); }
            }

            public bool MoveNext()
            {
                int childCount = outer.childCount;
                return ++currentIndex < childCount;
            }

            public void Reset()
            {
                currentIndex = -1;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_position_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_position_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_localPosition_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_localPosition_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_rotation_Injected(out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_rotation_Injected(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_localRotation_Injected(out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_localRotation_Injected(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_localScale_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_localScale_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_lossyScale_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_worldToLocalMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_localToWorldMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetPositionAndRotation_Injected(ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void RotateAroundInternal_Injected(ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void TransformDirection_Injected(ref Vector3 direction, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void TransformPoint_Injected(ref Vector3 position, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InverseTransformPoint_Injected(ref Vector3 position, out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Transform GetParent();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParent(Transform parent, bool worldPositionStays);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Transform GetRoot();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsChildOf(Transform parent);
    }
}
