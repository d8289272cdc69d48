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

        // Each element cast to T (null stays null, another type raises InvalidCastException);
        // null for a null source.
        internal static T[] ConvertObjects<T>(Object[] rawObjects) where T : Object
        {
            if (rawObjects == null)
                return null;
            T[] result = new T[rawObjects.Length];
            for (int i = 0; i < result.Length; i++)
                result[i] = (T)rawObjects[i];
            return result;
        }
    }

    // The loading system's preload table as an engine object; the engine's class table names its
    // one member so that the class stays in the build.
    public sealed class PreloadData : Object
    {
        private PreloadData()
        {
        }

        internal void PreloadDataDontStripMe()
        {
        }
    }
}
