// Managed side of the scripting benchmarks.
using System;
using System.Runtime.CompilerServices;

namespace KestuBench
{
    public static class Bench
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddOne(int value);

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int ManagedAddOne(int value)
        {
            return value + 1;
        }

        public static int InternalCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = AddOne(sum);
            return sum;
        }

        public static int ManagedCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = ManagedAddOne(sum);
            return sum;
        }

        public static void Empty()
        {
        }

        public static void Throw()
        {
            throw new InvalidOperationException("boom");
        }
    }
}

namespace KestuBench
{
    [KestuEngine.DefaultExecutionOrder(5)]
    public class ThirtyFields : KestuEngine.MonoBehaviour
    {
        public int f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
        public float g0, g1, g2, g3, g4, g5, g6, g7, g8, g9;
        public string h0, h1, h2, h3, h4, h5, h6, h7, h8, h9;
    }

    public class Ordered : KestuEngine.MonoBehaviour
    {
        void Ping() {}
    }

    // Fields of the layout benchmarks: a typical script's mix of values, a string and arrays.
    public class LayoutObject : KestuEngine.MonoBehaviour
    {
        public int count;
        public float speed;
        public bool active;
        public string label;
        public KestuEngine.Vector3 position;
        public int[] values;
        public float[] weights;
        public long stamp;

        static LayoutObject[] s_Objects;

        public static LayoutObject[] Make(int n)
        {
            s_Objects = new LayoutObject[n];
            for (int i = 0; i < n; i++)
            {
                var o = new LayoutObject();
                o.count = i; o.speed = i * 0.5f; o.active = (i & 1) != 0; o.label = "object " + i;
                o.position = new KestuEngine.Vector3(i, i + 1, i + 2);
                o.values = new int[16]; o.weights = new float[8]; o.stamp = i * 1000L;
                for (int k = 0; k < 16; k++) o.values[k] = i + k;
                s_Objects[i] = o;
            }
            return s_Objects;
        }
    }
}
