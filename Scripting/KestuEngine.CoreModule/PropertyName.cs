using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A name kept as its id: the CRC-32 of its UTF-8 text.
    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        internal int id;

        public PropertyName(string name)
        {
            this = PropertyNameUtils.PropertyNameFromString(name);
        }

        public static bool IsNullOrEmpty(PropertyName prop)
        {
            return prop.id == 0;
        }

        public override int GetHashCode()
        {
            return id;
        }
    }

    internal static class PropertyNameUtils
    {
        internal static PropertyName PropertyNameFromString(string name)
        {
            PropertyName result;
            PropertyNameFromString_Injected(name, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PropertyNameFromString_Injected(string name, out PropertyName ret);
    }

    internal static class NoAllocHelpers
    {
        // The list's own item array, not a copy; null for a null list.
        internal static T[] ExtractArrayFromListT<T>(List<T> list)
        {
            return (T[])ExtractArrayFromList(list);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern System.Array ExtractArrayFromList(object list);
    }
}
