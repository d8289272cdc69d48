using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Assets loaded by path: the engine's built-in resources.
    public sealed class Resources
    {
        public static T GetBuiltinResource<T>(string path) where T : Object
        {
            return (T)GetBuiltinResource(typeof(T), path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static Object GetBuiltinResource(Type type, string path);
    }
}
