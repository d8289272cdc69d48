using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The base of behaviour scripts. The native side creates behaviours and keeps the script
    // instance, its coroutines and its pending invocations.
    [StructLayout(LayoutKind.Sequential)]
    [ExtensionOfNativeClass]
    public class MonoBehaviour : Behaviour
    {
        const string kCoroutineNullMessage = "routine is null";
        const string kNotMonoBehaviourMessage = "Coroutines can only be started and stopped on a MonoBehaviour";

        public void Invoke(string methodName, float time)
        {
            InvokeDelayed(this, methodName, time, 0.0f);
        }

        public void InvokeRepeating(string methodName, float time, float repeatRate)
        {
            // NaN passes: every comparison with it is false.
            if (repeatRate <= 0.00001f && repeatRate != 0.0f)
                throw new KestuException("Invoke repeat rate has to be larger than 0.00001F");
            InvokeDelayed(this, methodName, time, repeatRate);
        }

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll(this);
        }

        public void CancelInvoke(string methodName)
        {
            CancelInvoke(this, methodName);
        }

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll(this);
        }

        public bool IsInvoking(string methodName)
        {
            return IsInvoking(this, methodName);
        }

        public static void print(object message)
        {
            Debug.Log(message);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        public Coroutine StartCoroutine(string methodName, object value)
        {
            if (string.IsNullOrEmpty(methodName))
                throw new NullReferenceException("methodName is null or empty");
            if (!IsObjectMonoBehaviour(this))
                throw new ArgumentException(kNotMonoBehaviourMessage);
            return StartCoroutineManaged(methodName, value);
        }

        // The checks of the members that take a routine, before any internal call.
        void CheckCoroutineArgument(object routine)
        {
            if (routine == null)
                throw new NullReferenceException(kCoroutineNullMessage);
            if (!IsObjectMonoBehaviour(this))
                throw new ArgumentException(kNotMonoBehaviourMessage);
        }

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            CheckCoroutineArgument(routine);
            return StartCoroutineManaged2(routine);
        }

        public Coroutine StartCoroutineCompat(IEnumerator routine)
        {
            return StartCoroutine(routine);
        }

        public void StopCoroutine(IEnumerator routine)
        {
            CheckCoroutineArgument(routine);
            StopCoroutineFromEnumeratorManaged(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            CheckCoroutineArgument(routine);
            StopCoroutineManaged(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool IsObjectMonoBehaviour(Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string GetScriptClassName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void InvokeDelayed(MonoBehaviour self, string methodName, float time, float repeatRate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void CancelInvoke(MonoBehaviour self, string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool IsInvoking(MonoBehaviour self, string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void Internal_CancelInvokeAll(MonoBehaviour self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool Internal_IsInvokingAll(MonoBehaviour self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutineManaged(string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutineManaged2(IEnumerator enumerator);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineManaged(Coroutine routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineFromEnumeratorManaged(IEnumerator routine);
    }

    // A script object that belongs to no game object. Constructing one with new binds it to a
    // native host made for it; CreateInstance makes host and instance together.
    [StructLayout(LayoutKind.Sequential)]
    public class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            CreateScriptableObject(this);
        }

        public static ScriptableObject CreateInstance(System.Type type)
        {
            return CreateScriptableObjectInstanceFromType(type);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstance(typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void CreateScriptableObject(ScriptableObject self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static ScriptableObject CreateScriptableObjectInstanceFromType(System.Type type);
    }
}
