using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The engine's side of the runtime reflection system (internal calls of the test host only).
    public static class ReflectionSystemHost
    {
        // The engine ticks the instance it holds, reading it again first when it was marked dirty.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Tick();

        // The built-in system installed again, as when scripts load.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InstallBuiltin();
    }

    // Which instance the engine ticks: the one it read, until the settings mark it dirty through
    // their internal call.
    public class RuntimeReflectionSystemTests
    {
        const BindingFlags Statics = BindingFlags.Static | BindingFlags.NonPublic;
        static readonly Type Settings = typeof(ScriptableRuntimeReflectionSystemSettings);
        static readonly FieldInfo Instance = Settings.GetField("s_Instance", Statics);

        sealed class CountingSystem : IScriptableRuntimeReflectionSystem
        {
            public int ticks;
            public bool answer;
            public bool throws;

            public bool TickRealtimeProbes()
            {
                ++ticks;
                if (throws)
                    throw new InvalidOperationException("probe tick failed");
                return answer;
            }

            public void Dispose() {}
        }

        // A wrapper of the settings' own kind around the system.
        static object NewInstance(IScriptableRuntimeReflectionSystem system)
        {
            Type wrapperType = Instance.FieldType;
            object wrapper = Activator.CreateInstance(wrapperType, true);
            wrapperType.GetProperty("implementation", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(wrapper, system, null);
            return wrapper;
        }

        static void MarkDirty()
        {
            Settings.GetMethod("ScriptingDirtyReflectionSystemInstance", Statics).Invoke(null, null);
        }

        [Test]
        public void TheEngineReadsTheInstanceAgainAfterTheDirtyCall()
        {
            object original = Instance.GetValue(null);
            var first = new CountingSystem { answer = true };
            var second = new CountingSystem();
            try
            {
                Instance.SetValue(null, NewInstance(first));
                MarkDirty();
                Assert.IsTrue(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, first.ticks);

                // A new instance the engine was not told of: it keeps ticking the one it read.
                Instance.SetValue(null, NewInstance(second));
                Assert.IsTrue(ReflectionSystemHost.Tick());
                Assert.AreEqual(2, first.ticks);
                Assert.AreEqual(0, second.ticks);

                MarkDirty();
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.AreEqual(2, first.ticks);
                Assert.AreEqual(2, second.ticks);

                // No instance at all ticks nothing and says so quietly.
                Instance.SetValue(null, null);
                MarkDirty();
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.AreEqual(2, second.ticks);
                Assert.AreEqual(0, Log.Drain().Length);
            }
            finally
            {
                Instance.SetValue(null, original);
                MarkDirty();
                ReflectionSystemHost.InstallBuiltin();
            }
            // The built-in system runs the probes manager's update: no probe updates here.
            Assert.IsFalse(ReflectionSystemHost.Tick());
        }

        // What scripts do: the public setter installs the system and the engine's next tick reaches it.
        [Test]
        public void AScriptInstallsTheSystemTheEngineTicks()
        {
            try
            {
                var installed = new CountingSystem { answer = true };
                ScriptableRuntimeReflectionSystemSettings.system = installed;
                Assert.AreSame(installed, ScriptableRuntimeReflectionSystemSettings.system);
                Assert.IsTrue(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, installed.ticks);

                ScriptableRuntimeReflectionSystemSettings.system = null;
                Assert.AreSame(installed, ScriptableRuntimeReflectionSystemSettings.system);
                LogEntry[] entries = Log.Drain();
                Assert.AreEqual(1, entries.Length);
                Assert.AreEqual("'null' cannot be assigned to ScriptableRuntimeReflectionSystemSettings.system", entries[0].message);
                Assert.IsTrue(ReflectionSystemHost.Tick());
                Assert.AreEqual(2, installed.ticks);
            }
            finally
            {
                ReflectionSystemHost.InstallBuiltin();
            }
        }

        [Test]
        public void AThrowingSystemIsLoggedAndTicksNothing()
        {
            object original = Instance.GetValue(null);
            var failing = new CountingSystem { answer = true, throws = true };
            try
            {
                Instance.SetValue(null, NewInstance(failing));
                MarkDirty();
                Assert.IsFalse(ReflectionSystemHost.Tick());
                Assert.AreEqual(1, failing.ticks);
                LogEntry[] entries = Log.Drain();
                Assert.AreEqual(1, entries.Length);
                Assert.IsTrue(entries[0].message.Contains("probe tick failed"), entries[0].message);
            }
            finally
            {
                Instance.SetValue(null, original);
                MarkDirty();
                ReflectionSystemHost.InstallBuiltin();
            }
        }
    }
}
