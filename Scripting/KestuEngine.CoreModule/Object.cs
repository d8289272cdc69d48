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

        // The comparisons are the most called members of the interface: inlined, one load each.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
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

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static unsafe bool IsNativeObjectAlive(Object o)
        {
            return o.GetCachedPtr().ToPointer() != null;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        IntPtr GetCachedPtr()
        {
            return m_CachedPtr;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator!=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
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

        const string kInstantiateNull = "The Object you want to instantiate is null.";

        // A null reference is refused here; a destroyed wrapper goes on to the native side,
        // which raises the empty NullReferenceException.
        static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        // A clone destroyed during its own creation (a script's Awake, say) is no result.
        static Object CheckClone(Object clone)
        {
            if (clone == null)
                throw new KestuException("Instantiate failed because the clone was destroyed during creation. This can happen if DestroyImmediate is called in MonoBehaviour.Awake.");
            return clone;
        }

        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, kInstantiateNull);
            return CheckClone(Internal_CloneSingle(original));
        }

        public static Object Instantiate(Object original, Transform parent)
        {
            return Instantiate(original, parent, false);
        }

        public static Object Instantiate(Object original, Transform parent, bool instantiateInWorldSpace)
        {
            if (parent == null)
                return Instantiate(original);
            CheckNullArgument(original, kInstantiateNull);
            return CheckClone(Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace));
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, kInstantiateNull);
            if (original is ScriptableObject)
                throw new ArgumentException("Cannot instantiate a ScriptableObject with a position and rotation");
            return CheckClone(Internal_InstantiateSingle(original, position, rotation));
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            if (parent == null)
                return Instantiate(original, position, rotation);
            CheckNullArgument(original, kInstantiateNull);
            return CheckClone(Internal_InstantiateSingleWithParent(original, parent, position, rotation));
        }

        public static T Instantiate<T>(T original) where T : Object
        {
            CheckNullArgument(original, kInstantiateNull);
            T clone = (T)Internal_CloneSingle(original);
            CheckClone(clone);
            return clone;
        }

        public static T Instantiate<T>(T original, Transform parent) where T : Object
        {
            return Instantiate<T>(original, parent, false);
        }

        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }

        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }

        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }

        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            if (objects.Length > 0)
                return objects[0];
            return null;
        }

        public static T FindObjectOfType<T>() where T : Object
        {
            return (T)FindObjectOfType(typeof(T));
        }

        public static T[] FindObjectsOfType<T>() where T : Object
        {
            return Resources.ConvertObjects<T>(FindObjectsOfType(typeof(T)));
        }

        static Object Internal_InstantiateSingle(Object data, Vector3 pos, Quaternion rot)
        {
            return Internal_InstantiateSingle_Injected(data, ref pos, ref rot);
        }

        static Object Internal_InstantiateSingleWithParent(Object data, Transform parent, Vector3 pos, Quaternion rot)
        {
            return Internal_InstantiateSingleWithParent_Injected(data, parent, ref pos, ref rot);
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
    }
}
