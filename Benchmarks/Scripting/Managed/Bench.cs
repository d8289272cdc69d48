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
    public class Ordered : KestuEngine.MonoBehaviour
    {
        void Ping() {}
    }
}
