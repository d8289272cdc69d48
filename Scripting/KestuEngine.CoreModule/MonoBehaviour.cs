using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The base of behaviour scripts. The native side creates behaviours and keeps the script
    // instance, its coroutines and its pending invocations.
    [StructLayout(LayoutKind.Sequential)]
    public class MonoBehaviour : Behaviour
    {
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

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void CreateScriptableObject(ScriptableObject self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static ScriptableObject CreateScriptableObjectInstanceFromType(System.Type type);
    }
}
