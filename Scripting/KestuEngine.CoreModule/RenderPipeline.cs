using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The ways a light's contribution is computed; bits of the supported bake types.
    [Flags]
    public enum LightmapBakeType
    {
        Realtime = 4,
        Baked = 2,
        Mixed = 1,
    }

    // How mixed lights combine baked and real-time lighting.
    public enum MixedLightingMode
    {
        IndirectOnly = 0,
        Shadowmask = 2,
        Subtractive = 1,
    }

    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
    }

    public enum ReflectionProbeEvent
    {
        ReflectionProbeAdded = 0,
        ReflectionProbeRemoved = 1,
    }

    // The reflection probe component's script events, raised by the engine as probes come and go
    // and as the default reflection changes.
    public sealed class ReflectionProbe : Behaviour
    {
        public static event Action<ReflectionProbe, ReflectionProbeEvent> reflectionProbeChanged = null;
        public static event Action<Cubemap> defaultReflectionSet = null;

        static void CallReflectionProbeEvent(ReflectionProbe probe, ReflectionProbeEvent probeEvent)
        {
            Action<ReflectionProbe, ReflectionProbeEvent> handler = reflectionProbeChanged;
            if (handler != null)
                handler(probe, probeEvent);
        }

        static void CallSetDefaultReflection(Cubemap defaultReflectionCubemap)
        {
            Action<Cubemap> handler = defaultReflectionSet;
            if (handler != null)
                handler(defaultReflectionCubemap);
        }
    }

    // Editor-side drawing aids: in the player the drawing calls do nothing.
    public sealed class Gizmos
    {
        public static void DrawLine(Vector3 from, Vector3 to) { DrawLine_Injected(ref from, ref to); }
        public static void DrawSphere(Vector3 center, float radius) { DrawSphere_Injected(ref center, radius); }
        public static Color color { set { set_color_Injected(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawLine_Injected(ref Vector3 from, ref Vector3 to);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawSphere_Injected(ref Vector3 center, float radius);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void set_color_Injected(ref Color value);
    }
}

namespace KestuEngine.Experimental.Rendering
{
    public interface IRenderPipelineAsset
    {
        void DestroyCreatedInstances();
        IRenderPipeline CreatePipeline();
    }

    public interface IRenderPipeline : IDisposable
    {
        bool disposed { get; }
        void Render(ScriptableRenderContext renderContext, Camera[] cameras);
    }

    // A frame's render loop as a scriptable pipeline sees it; a zero pointer is no loop.
    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptableRenderContext
    {
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr)
        {
            m_Ptr = ptr;
        }

        internal int GetNumberOfCameras_Internal()
        {
            CheckValid();
            return GetNumberOfCameras_Internal_Injected(ref this);
        }

        internal Camera GetCamera_Internal(int index)
        {
            CheckValid();
            return GetCamera_Internal_Injected(ref this, index);
        }

        internal void CheckValid()
        {
            if (m_Ptr == IntPtr.Zero)
                throw new ArgumentException("Invalid ScriptableRenderContext.  This can be caused by allocating a context in user code.");
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumberOfCameras_Internal_Injected(ref ScriptableRenderContext _kestu_self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera GetCamera_Internal_Injected(ref ScriptableRenderContext _kestu_self, int index);
    }

    // Hands each frame to the installed scriptable pipeline, made from its asset on first need.
    public static class RenderPipelineManager
    {
        static IRenderPipelineAsset s_CurrentPipelineAsset;
        static Camera[] s_Cameras = new Camera[0];
        static int s_CameraCapacity = 0;

        public static IRenderPipeline currentPipeline { get; private set; }

        // The engine tears the pipeline down.
        static void CleanupRenderPipeline()
        {
            if (s_CurrentPipelineAsset == null)
                return;
            s_CurrentPipelineAsset.DestroyCreatedInstances();
            s_CurrentPipelineAsset = null;
            currentPipeline = null;
            SupportedRenderingFeatures.active = new SupportedRenderingFeatures();
        }

        // The engine renders a frame through the asset's pipeline.
        static void DoRenderLoop_Internal(IRenderPipelineAsset pipe, IntPtr loopPtr)
        {
            PrepareRenderPipeline(pipe);
            if (currentPipeline == null)
                return;
            ScriptableRenderContext context = new ScriptableRenderContext(loopPtr);
            Array.Clear(s_Cameras, 0, s_Cameras.Length);
            GetCameras(context);
            currentPipeline.Render(context, s_Cameras);
            Array.Clear(s_Cameras, 0, s_Cameras.Length);
        }

        static void GetCameras(ScriptableRenderContext context)
        {
            int count = context.GetNumberOfCameras_Internal();
            if (count != s_CameraCapacity)
            {
                Array.Resize(ref s_Cameras, count);
                s_CameraCapacity = count;
            }
            for (int i = 0; i < count; ++i)
                s_Cameras[i] = context.GetCamera_Internal(i);
        }

        static void PrepareRenderPipeline(IRenderPipelineAsset pipe)
        {
            if (!ReferenceEquals(s_CurrentPipelineAsset, pipe))
            {
                if (s_CurrentPipelineAsset != null)
                    CleanupRenderPipeline();
                s_CurrentPipelineAsset = pipe;
            }
            if (s_CurrentPipelineAsset != null && (currentPipeline == null || currentPipeline.disposed))
                currentPipeline = s_CurrentPipelineAsset.CreatePipeline();
        }
    }

    public interface IScriptableRuntimeReflectionSystem : IDisposable
    {
        bool TickRealtimeProbes();
    }

    // The engine's handle on the installed run-time reflection system.
    [StructLayout(LayoutKind.Sequential)]
    class ScriptableRuntimeReflectionSystemWrapper
    {
        internal IScriptableRuntimeReflectionSystem implementation { get; set; }

        // The engine asks once per update of the real-time probes; the answer goes to a bool.
        unsafe void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(IntPtr result)
        {
            bool updated = implementation != null && implementation.TickRealtimeProbes();
            *(byte*)result.ToPointer() = updated ? (byte)1 : (byte)0;
        }
    }

    public static class ScriptableRuntimeReflectionSystemSettings
    {
        static ScriptableRuntimeReflectionSystemWrapper s_Instance = new ScriptableRuntimeReflectionSystemWrapper();

        // The system the engine ticks; installing one disposes of the one it replaces and has the
        // engine read the instance again. Null is refused.
        public static IScriptableRuntimeReflectionSystem system
        {
            get { return s_Instance.implementation; }
            set
            {
                if (value == null)
                {
                    Debug.LogError("'null' cannot be assigned to ScriptableRuntimeReflectionSystemSettings.system");
                    return;
                }
                Internal_ScriptableRuntimeReflectionSystemSettings_system = value;
                ScriptingDirtyReflectionSystemInstance();
            }
        }

        // The engine installs a system; the one it replaces is disposed of.
        static IScriptableRuntimeReflectionSystem Internal_ScriptableRuntimeReflectionSystemSettings_system
        {
            set
            {
                if (!ReferenceEquals(s_Instance.implementation, value) && s_Instance.implementation != null)
                    s_Instance.implementation.Dispose();
                s_Instance.implementation = value;
            }
        }

        static ScriptableRuntimeReflectionSystemWrapper Internal_ScriptableRuntimeReflectionSystemSettings_instance
        {
            get { return s_Instance; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ScriptingDirtyReflectionSystemInstance();
    }

    // The engine's own reflection-probe updates.
    class BuiltinRuntimeReflectionSystem : IScriptableRuntimeReflectionSystem
    {
        public bool TickRealtimeProbes()
        {
            return BuiltinUpdate();
        }

        public void Dispose()
        {
        }

        static BuiltinRuntimeReflectionSystem Internal_BuiltinRuntimeReflectionSystem_New()
        {
            return new BuiltinRuntimeReflectionSystem();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool BuiltinUpdate();
    }

    // What the active pipeline supports, which the lighting set-up asks.
    [StructLayout(LayoutKind.Sequential)]
    public class SupportedRenderingFeatures
    {
        // Bits of the mixed lighting modes.
        [Flags]
        public enum LightmapMixedBakeModes
        {
            None = 0,
            IndirectOnly = 1,
            Subtractive = 2,
            Shadowmask = 4,
        }

        static SupportedRenderingFeatures s_Active = new SupportedRenderingFeatures();

        int m_ReflectionProbeModes = 0;
        public LightmapMixedBakeModes defaultMixedLightingModes = LightmapMixedBakeModes.None;
        public LightmapMixedBakeModes mixedLightingModes = LightmapMixedBakeModes.IndirectOnly | LightmapMixedBakeModes.Subtractive | LightmapMixedBakeModes.Shadowmask;
        public LightmapBakeType lightmapBakeTypes = LightmapBakeType.Realtime | LightmapBakeType.Baked | LightmapBakeType.Mixed;
        public LightmapsMode lightmapsModes = LightmapsMode.CombinedDirectional;
        public bool enlighten = true;
        public bool lightProbeProxyVolumes = true;
        public bool motionVectors = true;
        public bool receiveShadows = true;

        public static SupportedRenderingFeatures active
        {
            get
            {
                if (s_Active == null)
                    s_Active = new SupportedRenderingFeatures();
                return s_Active;
            }
            set { s_Active = value; }
        }

        internal int reflectionProbeModes { get { return m_ReflectionProbeModes; } }

        internal static unsafe MixedLightingMode FallbackMixedLightingMode()
        {
            int mode;
            FallbackMixedLightingModeByRef(new IntPtr(&mode));
            return (MixedLightingMode)mode;
        }

        internal static unsafe bool IsMixedLightingModeSupported(MixedLightingMode mixedMode)
        {
            byte supported;
            IsMixedLightingModeSupportedByRef(mixedMode, new IntPtr(&supported));
            return supported != 0;
        }

        internal static unsafe bool IsLightmapBakeTypeSupported(LightmapBakeType bakeType)
        {
            byte supported;
            IsLightmapBakeTypeSupportedByRef(bakeType, new IntPtr(&supported));
            return supported != 0;
        }

        internal static unsafe bool IsLightmapsModeSupported(LightmapsMode mode)
        {
            byte supported;
            IsLightmapsModeSupportedByRef(mode, new IntPtr(&supported));
            return supported != 0;
        }

        // The engine asks which mixed mode to use when the project's is not supported: the
        // pipeline's default when it supports it, else shadowmask, subtractive, indirect only.
        static unsafe void FallbackMixedLightingModeByRef(IntPtr fallbackModePtr)
        {
            int* fallbackMode = (int*)fallbackModePtr.ToPointer();
            LightmapMixedBakeModes defaults = active.defaultMixedLightingModes;
            LightmapMixedBakeModes supported = active.mixedLightingModes;
            if (defaults != LightmapMixedBakeModes.None && (supported & defaults) == defaults)
            {
                if (defaults == LightmapMixedBakeModes.Shadowmask)
                    *fallbackMode = (int)MixedLightingMode.Shadowmask;
                else if (defaults == LightmapMixedBakeModes.Subtractive)
                    *fallbackMode = (int)MixedLightingMode.Subtractive;
                else
                    *fallbackMode = (int)MixedLightingMode.IndirectOnly;
                return;
            }
            if (IsMixedLightingModeSupported(MixedLightingMode.Shadowmask))
                *fallbackMode = (int)MixedLightingMode.Shadowmask;
            else if (IsMixedLightingModeSupported(MixedLightingMode.Subtractive))
                *fallbackMode = (int)MixedLightingMode.Subtractive;
            else
                *fallbackMode = (int)MixedLightingMode.IndirectOnly;
        }

        static unsafe void IsMixedLightingModeSupportedByRef(MixedLightingMode mixedMode, IntPtr isSupportedPtr)
        {
            byte* isSupported = (byte*)isSupportedPtr.ToPointer();
            if (!IsLightmapBakeTypeSupported(LightmapBakeType.Mixed))
            {
                *isSupported = 0;
                return;
            }
            LightmapMixedBakeModes modes = active.mixedLightingModes;
            bool answer;
            if (mixedMode == MixedLightingMode.Shadowmask)
                answer = (modes & LightmapMixedBakeModes.Shadowmask) != 0;
            else if (mixedMode == MixedLightingMode.Subtractive)
                answer = (modes & LightmapMixedBakeModes.Subtractive) != 0;
            else if (mixedMode == MixedLightingMode.IndirectOnly)
                answer = (modes & LightmapMixedBakeModes.IndirectOnly) != 0;
            else
                answer = false;
            *isSupported = answer ? (byte)1 : (byte)0;
        }

        // Mixed lights need baking and at least one mixed mode.
        static unsafe void IsLightmapBakeTypeSupportedByRef(LightmapBakeType bakeType, IntPtr isSupportedPtr)
        {
            byte* isSupported = (byte*)isSupportedPtr.ToPointer();
            if (bakeType == LightmapBakeType.Mixed)
            {
                bool baked = IsLightmapBakeTypeSupported(LightmapBakeType.Baked);
                if (!baked || active.mixedLightingModes == LightmapMixedBakeModes.None)
                {
                    *isSupported = 0;
                    return;
                }
            }
            *isSupported = (active.lightmapBakeTypes & bakeType) == bakeType ? (byte)1 : (byte)0;
        }

        static unsafe void IsLightmapsModeSupportedByRef(LightmapsMode mode, IntPtr isSupportedPtr)
        {
            byte* isSupported = (byte*)isSupportedPtr.ToPointer();
            *isSupported = (active.lightmapsModes & mode) == mode ? (byte)1 : (byte)0;
        }
    }
}
