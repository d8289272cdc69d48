namespace KestuEngine
{
    // What a layout option sets on the record it is given to.
    internal enum LayoutOptionKind
    {
        fixedWidth = 0,
        fixedHeight = 1,
        minWidth = 2,
        maxWidth = 3,
        minHeight = 4,
        maxHeight = 5,
        stretchWidth = 6,
        stretchHeight = 7,
        // Kinds 8 to 12 act on no record.
        alignStart = 8,
        alignMiddle = 9,
        alignEnd = 10,
        alignJustify = 11,
        equalSize = 12,
        spacing = 13,
    }

    // One size option of a layout call: a float for the size kinds, an int for the stretch and
    // spacing kinds. Made by the GUILayout factories.
    public sealed class LayoutOption
    {
        internal readonly LayoutOptionKind type;
        internal readonly object value;

        internal LayoutOption(LayoutOptionKind type, object value)
        {
            this.type = type;
            this.value = value;
        }
    }
}
