namespace KestuEngine
{
    // The driver of automatic layout; the GUI's pass bracketing starts and ends its passes. The
    // layout records are made by the layout controls, so a pass without them has nothing to
    // select, measure or place.
    public class GUILayoutUtility
    {
        internal static void BeginPass(int instanceID) {}

        internal static void SelectCache(int instanceID, bool isWindow) {}

        internal static void LayoutTopLevel() {}

        internal static void LayoutTopLevelToScreen() {}
    }
}
