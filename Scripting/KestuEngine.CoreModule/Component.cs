using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.SceneManagement;

namespace KestuEngine
{
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    // The result slot of a fast component lookup: native code stores the component into the
    // pointer-sized slot right before the address it is given. The helper is a local, so the
    // slot is on the caller's stack, which the collector scans conservatively: the store needs no
    // write barrier. Only a reference-type T has a pointer-sized slot; callers return early for
    // value types (default(T) is not null), a test the JIT folds, where typeof(T).IsValueType
    // would cost more than the lookup.
    [StructLayout(LayoutKind.Sequential)]
    struct CastHelper<T>
    {
        public T t;
        public IntPtr onePointerFurtherThanT;
    }

    // Anything attached to a game object. The native side creates components; a component made
    // with new has no native object and counts as null.
    [StructLayout(LayoutKind.Sequential)]
    public class Component : Object
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern GameObject gameObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }

        public Component GetComponent(Type type)
        {
            return gameObject.GetComponent(type);
        }

        // Inlined into callers: where T is known, typeof(T) is a constant and the internal call is
        // the only call left.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public unsafe T GetComponent<T>()
        {
            if (default(T) != null)
                return default(T);
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentInChildren(type, includeInactive);
        }

        public T GetComponentInChildren<T>()
        {
            return GetComponentInChildren<T>(false);
        }

        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInChildren(typeof(T), includeInactive);
        }

        public Component GetComponentInParent(Type type)
        {
            return gameObject.GetComponentInParent(type);
        }

        public T GetComponentInParent<T>()
        {
            return (T)(object)GetComponentInParent(typeof(T));
        }

        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsForListInternal(type, results);
        }

        public void GetComponents<T>(List<T> results)
        {
            GetComponentsForListInternal(typeof(T), results);
        }

        public T[] GetComponents<T>()
        {
            return gameObject.GetComponents<T>();
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInChildren<T>(includeInactive);
        }

        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(includeInactive, results);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInParent<T>(includeInactive, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsForListInternal(Type searchType, object resultList);
    }

    // A component that can be enabled and disabled.
    [StructLayout(LayoutKind.Sequential)]
    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Enabled, and its game object active in the hierarchy.
        public extern bool isActiveAndEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    // A named, layered, tagged container of components.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GameObject : Object
    {
        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        // The game object exists before the components are added: a null array raises
        // NullReferenceException and leaves it behind.
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type type in components)
                AddComponent(type);
        }

        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool activeSelf
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool activeInHierarchy
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Scene scene
        {
            get
            {
                Scene ret;
                get_scene_Injected(out ret);
                return ret;
            }
        }

        public GameObject gameObject
        {
            get { return this; }
        }

        public Component AddComponent(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        // Null, never a cast error, when the component the engine added is not a T.
        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }

        // Inlined as Component's.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public unsafe T GetComponent<T>()
        {
            if (default(T) != null)
                return default(T);
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        public Component GetComponentInChildren(Type type)
        {
            return GetComponentInChildren(type, false);
        }

        public T GetComponentInChildren<T>()
        {
            return GetComponentInChildren<T>(false);
        }

        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInChildren(typeof(T), includeInactive);
        }

        public T GetComponentInParent<T>()
        {
            return (T)(object)GetComponentInParent(typeof(T));
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false, null);
        }

        public T[] GetComponents<T>()
        {
            return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null);
        }

        public void GetComponents<T>(List<T> results)
        {
            GetComponentsInternal(typeof(T), false, false, true, false, results);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null);
        }

        public T[] GetComponentsInChildren<T>()
        {
            return GetComponentsInChildren<T>(false);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null);
        }

        public void GetComponentsInChildren<T>(List<T> results)
        {
            GetComponentsInChildren<T>(false, results);
        }

        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, false, results);
        }

        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, true, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInChildren(Type type, bool includeInactive);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInParent(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        // The options are passed along; the native side does not act on them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static GameObject Find(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);

        // Flags in order: typed array result, recursive, include inactive, toward parents; a
        // list is filled (null returned), else a new array is returned.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse,
            object resultList);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component Internal_AddComponentWithType(Type componentType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void Internal_CreateGameObject(GameObject self, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_scene_Injected(out Scene ret);
    }
}
