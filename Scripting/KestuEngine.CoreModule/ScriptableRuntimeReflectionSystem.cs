using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Experimental.Rendering
{
    // Decides when real-time reflection probes update; the engine ticks the installed system.
    public interface IScriptableRuntimeReflectionSystem : IDisposable
    {
        // True when some probe finished updating during this tick.
        bool TickRealtimeProbes();
    }

    // A base for scripts' own systems: ticks nothing.
    public abstract class ScriptableRuntimeReflectionSystem : IScriptableRuntimeReflectionSystem
    {
        public virtual bool TickRealtimeProbes() { return false; }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        protected virtual void Dispose(bool disposing) {}
    }

    // The engine's own system: the reflection probes manager's update.
    class BuiltinRuntimeReflectionSystem : IScriptableRuntimeReflectionSystem
    {
        public bool TickRealtimeProbes() { return BuiltinUpdate(); }

        public void Dispose() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool BuiltinUpdate();

        // Called by the engine when scripts load.
        static BuiltinRuntimeReflectionSystem Internal_BuiltinRuntimeReflectionSystem_New()
        {
            return new BuiltinRuntimeReflectionSystem();
        }
    }

    // What the engine holds and ticks: one wrapper per installed system, so that the engine
    // sees a new instance whenever the system changes.
    class ScriptableRuntimeReflectionSystemWrapper
    {
        internal IScriptableRuntimeReflectionSystem implementation;

        internal ScriptableRuntimeReflectionSystemWrapper(IScriptableRuntimeReflectionSystem implementation)
        {
            this.implementation = implementation;
        }

        // The answer goes to the one-byte bool at the address.
        void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(IntPtr result)
        {
            bool ticked = implementation != null && implementation.TickRealtimeProbes();
            if (result != IntPtr.Zero)
                Marshal.WriteByte(result, ticked ? (byte)1 : (byte)0);
        }
    }

    public static class ScriptableRuntimeReflectionSystemSettings
    {
        static ScriptableRuntimeReflectionSystemWrapper s_Instance = new ScriptableRuntimeReflectionSystemWrapper(null);

        // The installed system. Installing one disposes the previous one; null is refused.
        public static IScriptableRuntimeReflectionSystem system
        {
            get { return Internal_ScriptableRuntimeReflectionSystemSettings_system; }
            set
            {
                if (value == null)
                {
                    Debug.LogError("'null' cannot be assigned to ScriptableRuntimeReflectionSystemSettings.system");
                    return;
                }
                Internal_ScriptableRuntimeReflectionSystemSettings_system = value;
            }
        }

        static IScriptableRuntimeReflectionSystem Internal_ScriptableRuntimeReflectionSystemSettings_system
        {
            get { return s_Instance.implementation; }
            set
            {
                if (value == null || ReferenceEquals(value, s_Instance.implementation))
                    return;
                IScriptableRuntimeReflectionSystem previous = s_Instance.implementation;
                s_Instance = new ScriptableRuntimeReflectionSystemWrapper(value);
                if (previous != null)
                    previous.Dispose();
                ScriptingDirtyReflectionSystemInstance();
            }
        }

        static ScriptableRuntimeReflectionSystemWrapper Internal_ScriptableRuntimeReflectionSystemSettings_instance
        {
            get { return s_Instance; }
        }

        // The engine reads the instance again before its next tick.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ScriptingDirtyReflectionSystemInstance();
    }
}
