using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The managed side of every engine object scripts can hold. Native code reads and writes
    // m_CachedPtr at byte 16, so the layout stays sequential; a wrapper whose native object is
    // gone (m_CachedPtr zero) compares equal to null.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
#pragma warning disable 0649
        internal IntPtr m_CachedPtr;
#pragma warning restore 0649

        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = ((object)lhs) == null;
            bool rhsNull = ((object)rhs) == null;
            if (lhsNull && rhsNull)
                return true;
            if (rhsNull)
                return !IsNativeObjectAlive(lhs);
            if (lhsNull)
                return !IsNativeObjectAlive(rhs);
            return object.ReferenceEquals(lhs, rhs);
        }

        static bool IsNativeObjectAlive(Object o)
        {
            return o.GetCachedPtr() != IntPtr.Zero;
        }

        IntPtr GetCachedPtr()
        {
            return m_CachedPtr;
        }

        public static bool operator==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator!=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        public override bool Equals(object other)
        {
            Object otherAsObject = other as Object;
            if (otherAsObject == null && other != null && !(other is Object))
                return false;
            return CompareBaseObjects(this, otherAsObject);
        }

        public override int GetHashCode()
        {
            return base.GetHashCode();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static Object[] FindObjectsOfType(Type type);

        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            if (objects.Length > 0)
                return objects[0];
            return null;
        }
    }
}
