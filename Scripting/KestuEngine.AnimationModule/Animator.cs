using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.Internal;

namespace KestuEngine
{
    // Drives a game object's animation from a controller's state machine. Parameters are set by
    // the hash of their name (StringToHash, computed once by the caller) or by name; a parameter
    // the controller lacks, of another kind or driven by a curve is ignored.
    [StructLayout(LayoutKind.Sequential)]
    public class Animator : Behaviour
    {
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }

        // The state-machine behaviours of type T in the controller, in a new array.
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour
        {
            return Resources.ConvertObjects<T>(InternalGetBehaviours(typeof(T)));
        }

        // A new array of new records on every read.
        public extern AnimatorControllerParameter[] parameters { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern RuntimeAnimatorController runtimeAnimatorController { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern bool hasBoundPlayables { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, [DefaultValue("-1")] int layer, [DefaultValue("float.NegativeInfinity")] float normalizedTime);

        public void Play(int stateNameHash, int layer) { Play(stateNameHash, layer, float.NegativeInfinity); }
        public void Play(int stateNameHash) { Play(stateNameHash, -1, float.NegativeInfinity); }

        // The CRC-32 of the name's UTF-8 bytes; 0 for null and for the empty name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern StateMachineBehaviour[] InternalGetBehaviours(Type type);
    }

    // One parameter of a controller as the animator reports it; the native side fills the five
    // fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return Animator.StringToHash(m_Name); } }
        public AnimatorControllerParameterType type { get { return m_Type; } }

        public override bool Equals(object o)
        {
            AnimatorControllerParameter other = o as AnimatorControllerParameter;
            return other != null && m_Name == other.m_Name && m_Type == other.m_Type && m_DefaultFloat == other.m_DefaultFloat
                && m_DefaultInt == other.m_DefaultInt && m_DefaultBool == other.m_DefaultBool;
        }

        public override int GetHashCode() { return name.GetHashCode(); }
    }

    // The kind codes are the controller data's; they pass through unchanged.
    public enum AnimatorControllerParameterType
    {
        Float = 1,
        Int = 3,
        Bool = 4,
        Trigger = 9
    }

    [StructLayout(LayoutKind.Sequential)]
    public class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController() {}
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AnimatorOverrideController : RuntimeAnimatorController
    {
        public delegate void InvalidatedCallback();

        internal InvalidatedCallback invalidated;

        private AnimatorOverrideController() {}

        // The native side calls this by name when the controller it overrides changes.
        internal static void OnInvalidateOverrideController(AnimatorOverrideController controller)
        {
            if (controller.invalidated != null)
                controller.invalidated();
        }
    }
}
