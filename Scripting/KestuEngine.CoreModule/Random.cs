using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The engine's global generator.
    public static class Random
    {
        // A float between the bounds, both included; the bounds may come in either order.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float Range(float min, float max);

        // An integer in [min, max).
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RandomRangeInt(int min, int max);
    }
}
