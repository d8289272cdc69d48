using System;
using System.Runtime.CompilerServices;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The engine's side of the runtime reflection system (internal calls of the test host only).
    public static class ReflectionSystemHost
    {
        // The engine ticks the instance it holds, reading it again when it was marked dirty.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Tick();

        // The built-in system installed again, as when scripts load.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InstallBuiltin();
    }

    public class RecordingReflectionSystem : ScriptableRuntimeReflectionSystem
    {
        public int ticks;
        public bool disposed;
        public bool answer = true;
        public bool throws;

        public override bool TickRealtimeProbes()
        {
            ++ticks;
            if (throws)
                throw new InvalidOperationException("probe tick failed");
            return answer;
        }

        protected override void Dispose(bool disposing) { disposed = true; }
    }

    public class RuntimeReflectionSystemTests
    {
        [Test]
        public void InstallingASystemMakesTheEngineReadItAgain()
        {
            try
            {
                var first = new RecordingReflectionSystem();
                ScriptableRuntimeReflectionSystemSettings.system = first;
                Assert.AreSame(first, ScriptableRuntimeReflectionSystemSettings.system);
                Assert.IsTrue(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, first.ticks);

                // The setter marks the engine's instance dirty through the internal call: the
                // next tick reaches the new system, not the one the engine held.
                var second = new RecordingReflectionSystem { answer = false };
                ScriptableRuntimeReflectionSystemSettings.system = second;
                Assert.IsTrue(first.disposed);
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, first.ticks);
                Assert.AreEqual(2, second.ticks);

                // Installing the same system again changes nothing.
                ScriptableRuntimeReflectionSystemSettings.system = second;
                Assert.IsFalse(second.disposed);
            }
            finally
            {
                ReflectionSystemHost.InstallBuiltin();
            }
            // The built-in system runs the probes manager's update: no probe updates here.
            Assert.IsFalse(ReflectionSystemHost.Tick());
        }

        [Test]
        public void NullAndThrowingSystemsAreReported()
        {
            try
            {
                var kept = new RecordingReflectionSystem();
                ScriptableRuntimeReflectionSystemSettings.system = kept;
                ScriptableRuntimeReflectionSystemSettings.system = null;
                Assert.AreSame(kept, ScriptableRuntimeReflectionSystemSettings.system);
                Assert.IsFalse(kept.disposed);

                var failing = new RecordingReflectionSystem { throws = true };
                ScriptableRuntimeReflectionSystemSettings.system = failing;
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, failing.ticks);

                LogEntry[] entries = Log.Drain();
                Assert.AreEqual(2, entries.Length);
                Assert.AreEqual("'null' cannot be assigned to ScriptableRuntimeReflectionSystemSettings.system", entries[0].message);
                Assert.IsTrue(entries[1].message.Contains("probe tick failed"), entries[1].message);
            }
            finally
            {
                ReflectionSystemHost.InstallBuiltin();
            }
        }
    }
}
