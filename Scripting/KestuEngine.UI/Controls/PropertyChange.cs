namespace KestuEngine.UI
{
    // What every control setter goes through: the store happens, and the caller reacts, only when
    // the value really changed.
    public static class PropertyChange
    {
        // Channel by channel, exactly (Color's own equality is approximate).
        public static bool AssignColorIfChanged(ref Color current, Color value)
        {
            if (current.r == value.r && current.g == value.g && current.b == value.b && current.a == value.a)
                return false;
            current = value;
            return true;
        }

        public static bool AssignValueIfChanged<T>(ref T current, T value) where T : struct
        {
            if (current.Equals(value))
                return false;
            current = value;
            return true;
        }

        // Two nulls are equal; otherwise the stored object's own equality decides.
        public static bool AssignReferenceIfChanged<T>(ref T current, T value) where T : class
        {
            if ((object)current == null ? (object)value == null : current.Equals(value))
                return false;
            current = value;
            return true;
        }
    }
}
