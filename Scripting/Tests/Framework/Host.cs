using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuTest
{
    // One engine log entry as the test host recorded it. The host fills the fields by name.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LogEntry
    {
        public int mode;
        public string message;
        public string file;
        public int line;
        public int instanceID;
        // The script stack trace as it came, and as the log cleaned it.
        public string stackTrace;
        public string strippedStackTrace;

        public override string ToString()
        {
            return message;
        }
    }

    // The engine log of the running test (internal calls of the test host only).
    public static class Log
    {
        // The entries logged since the test started or since the last call, oldest first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern LogEntry[] Drain();

        // The engine console's text since the test started or since the last call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeConsole();

        // How many hooks the engine's log hands every record to.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ForwarderCount();
    }

    // The engine around the tests.
    public static class Engine
    {
        // Runs the player loop for this many frames of 1/60 s of virtual time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StepFrames(int frames);

        // A Transform made through the object factory without a game object; the host destroys
        // it after the test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Component NewDetachedComponent();

        // Puts the engine's global random generator into this state (its four words).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRandomState(uint x, uint y, uint z, uint w);

        // The engine object's instance ID.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int InstanceIDOf(KestuEngine.Object engineObject);

        // A new native playable in a graph of its own: 0 a clip, 1 a mixer, 2 a layer mixer, any
        // other a controller. The graphs go after the test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NewPlayable(int kind, out KestuEngine.Playables.PlayableHandle handle);

        // The project's 2D physics setting that scripts only read.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPhysics2DAutoSimulation(bool on);

        // One moving touch at the screen position as the frame's only touch (none for a
        // negative finger id); it stays until the next call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PublishTouch(int fingerId, float x, float y);

        // Whether this build compiles the engine's assertions in (they log only then).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AssertsEnabled();

        // The player's memory warning, raised the way the platform layer raises it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseLowMemory();
    }

    // Managed allocations, counted by the runtime's profiler.
    public static class Alloc
    {
        // Objects allocated on the main thread since the runtime started.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long Count();
    }

    // What the test doubles of native bodies recorded.
    public static class Fake
    {
        // The calls recorded since the test started or since the last call, oldest first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] Calls();
    }
}
