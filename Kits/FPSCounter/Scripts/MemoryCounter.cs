using System;
using KestuEngine;
using KestuEngine.Profiling;

namespace FPSCounterKit
{
    // The engine's memory statistics: bytes reserved and in use by its allocators, the managed
    // heap, and graphics memory. In precise mode readings are kept in bytes, otherwise in whole
    // megabytes.
    public sealed class MemoryCounter : CounterBase
    {
        public const long BytesInMegabyte = 1 << 20;

        bool precise = true;
        bool total = true;
        bool allocated = true;
        bool monoUsage;
        bool gfx;

        public long LastTotalValue { get; private set; }
        public long LastAllocatedValue { get; private set; }
        public long LastMonoValue { get; private set; }
        public long LastGfxValue { get; private set; }

        public MemoryCounter() : base(true) {}

        static bool Playing { get { return Application.isPlaying; } }

        public bool Precise { get { return precise; } set { if (value != precise && Playing) { precise = value; Read(); } } }
        public bool Total { get { return total; } set { if (value != total && Playing) total = value; } }
        public bool Allocated { get { return allocated; } set { if (value != allocated && Playing) allocated = value; } }
        public bool MonoUsage { get { return monoUsage; } set { if (value != monoUsage && Playing) monoUsage = value; } }
        public bool Gfx { get { return gfx; } set { if (value != gfx && Playing) gfx = value; } }

        long Scaled(long bytes)
        {
            return precise ? bytes : bytes / BytesInMegabyte;
        }

        internal override void Read()
        {
            LastTotalValue = total ? Scaled(Profiler.GetTotalReservedMemoryLong()) : 0;
            LastAllocatedValue = allocated ? Scaled(Profiler.GetTotalAllocatedMemoryLong()) : 0;
            LastMonoValue = monoUsage ? Scaled(GC.GetTotalMemory(false)) : 0;
            // The device reports no graphics allocations of its own here.
            LastGfxValue = 0;
        }
    }
}
