using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [Flags]
    public enum HideFlags
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    }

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

        public string name
        {
            get { return GetName(this); }
            set { SetName(this, value); }
        }

        public extern HideFlags hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public override string ToString()
        {
            return ToString(this);
        }

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        const string kInstantiateNullMessage = "The Object you want to instantiate is null.";

        // A null reference (not a destroyed wrapper, which the native side refuses) as argument.
        static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            return Internal_CloneSingle(original);
        }

        public static Object Instantiate(Object original, Transform parent)
        {
            return Instantiate(original, parent, false);
        }

        public static Object Instantiate(Object original, Transform parent, bool instantiateInWorldSpace)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            if (((object)parent) == null)
                return Internal_CloneSingle(original);
            return Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            return Internal_InstantiateSingle_Injected(original, ref position, ref rotation);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            if (((object)parent) == null)
                return Internal_InstantiateSingle_Injected(original, ref position, ref rotation);
            return Internal_InstantiateSingleWithParent_Injected(original, parent, ref position, ref rotation);
        }

        public static T Instantiate<T>(T original) where T : Object
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            return (T)Internal_CloneSingle(original);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static void Destroy(Object obj, float t);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static void DontDestroyOnLoad(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static Object[] FindObjectsOfType(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object Internal_CloneSingle(Object data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object Internal_CloneSingleWithParent(Object data, Transform parent, bool worldPositionStays);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object Internal_InstantiateSingle_Injected(Object data, ref Vector3 pos, ref Quaternion rot);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object Internal_InstantiateSingleWithParent_Injected(Object data, Transform parent, ref Vector3 pos, ref Quaternion rot);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static string ToString(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static string GetName(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void SetName(Object obj, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern static Object FindObjectFromInstanceID(int instanceID);

        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            if (objects.Length > 0)
                return objects[0];
            return null;
        }
    }
}
