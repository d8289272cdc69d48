using System.Runtime.CompilerServices;

namespace KestuTest
{
    // What the graphics bodies stored where scripts have no getter, and the trail widths scripts
    // have no setter for.
    public static class GraphicsBodyProbes
    {
        // The camera's stored transparency-sort axis and whether its sort settings are implicit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SortAxis(KestuEngine.Camera camera, out KestuEngine.Vector3 axis, out bool implicitSettings);

        // The trail's width multiplier and width-curve key values, at evenly spaced times 0 to 1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTrailWidths(KestuEngine.TrailRenderer trail, float multiplier, float[] values);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] TrailWidthKeys(KestuEngine.TrailRenderer trail);
    }
}
