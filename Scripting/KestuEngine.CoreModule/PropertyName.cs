using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A name kept as its id: the CRC-32 of its UTF-8 text.
    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName : System.IEquatable<PropertyName>
    {
        internal int id;

        public PropertyName(string name)
        {
            this = PropertyNameUtils.PropertyNameFromString(name);
        }

        public PropertyName(PropertyName other)
        {
            id = other.id;
        }

        public PropertyName(int id)
        {
            this.id = id;
        }

        public static implicit operator PropertyName(string name) { return new PropertyName(name); }
        public static implicit operator PropertyName(int id) { return new PropertyName(id); }

        public static bool IsNullOrEmpty(PropertyName prop)
        {
            return prop.id == 0;
        }

        public static bool operator==(PropertyName lhs, PropertyName rhs) { return lhs.id == rhs.id; }
        public static bool operator!=(PropertyName lhs, PropertyName rhs) { return lhs.id != rhs.id; }

        public bool Equals(PropertyName other) { return id == other.id; }

        // A boxed int with the same id is not a name.
        public override bool Equals(object other)
        {
            return other is PropertyName && id == ((PropertyName)other).id;
        }

        public override int GetHashCode()
        {
            return id;
        }

        public override string ToString()
        {
            return string.Format("PropertyName {0}", id);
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
