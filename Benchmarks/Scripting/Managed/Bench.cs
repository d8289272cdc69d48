// Managed side of the scripting benchmarks.
using System;
using System.Collections.Generic;
using KestuEngine;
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

        // Registered by name alone: the runtime's first lookup misses the full signature and
        // falls back once; the anchor is registered under its full signature.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int ByNameOnly(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int BySignature(int value);

        public static int ByNameOnlyCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = ByNameOnly(sum);
            return sum;
        }

        public static int BySignatureCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = BySignature(sum);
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

    // The JSON benchmarks' record: the same thirty fields on a plain class.
    [System.Serializable]
    public class JsonThirty
    {
        public int f0 = 1, f1 = -22, f2 = 333, f3 = 4444, f4 = -55555, f5 = 6, f6 = 77, f7 = 888, f8 = 9999, f9 = 123456789;
        public float g0 = 0.5f, g1 = -1.25f, g2 = 3.1415927f, g3 = 1e-3f, g4 = 2e7f, g5 = 0.1f, g6 = -0.2f, g7 = 12.75f, g8 = 100f, g9 = 0.333f;
        public string h0 = "alpha", h1 = "beta", h2 = "gamma", h3 = "delta", h4 = "epsilon", h5 = "zeta", h6 = "eta", h7 = "theta", h8 = "iota", h9 = "kappa";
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

namespace KestuBench
{
    // The per-frame dispatch benchmark's behaviour: an empty Update.
    public class Updater : KestuEngine.MonoBehaviour
    {
        public int frames;
        void Update() { frames++; }
    }

    // The coroutine step benchmark's behaviour: a coroutine that yields null forever; the
    // anchor steps the same kind of enumerator with a plain MoveNext.
    public class Stepper : KestuEngine.MonoBehaviour
    {
        System.Collections.IEnumerator Forever()
        {
            return Steps.Forever();
        }
    }

    public static class Steps
    {
        public static System.Collections.IEnumerator Forever()
        {
            while (true)
                yield return null;
        }
    }
}

namespace KestuBench
{
    // The core bodies' benchmarks: a transform's position and the frame's delta time read from a
    // script, and a listener on the engine's log.
    public static class CoreBodies
    {
        public static int PositionCalls(Transform transform, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += transform.position.x;
            return (int)sum;
        }

        public static int DeltaTimeCalls(int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += Time.deltaTime;
            return (int)sum;
        }

        static int s_Heard;

        static void Heard(string condition, string stackTrace, LogType type)
        {
            s_Heard++;
        }

        public static void Listen()
        {
            Application.logMessageReceived += Heard;
        }

        public static void StopListening()
        {
            Application.logMessageReceived -= Heard;
        }
    }
}
