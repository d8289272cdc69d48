using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuEngine.Experimental.Rendering;
using Modes = KestuEngine.Experimental.Rendering.SupportedRenderingFeatures.LightmapMixedBakeModes;

namespace KestuTest
{
    // The rendering entry points the engine calls by name, called here the same way: the render
    // loop through a scriptable pipeline, the lighting queries, the reflection-probe events and
    // the culling group's change records.
    public class RenderingHookTests
    {
        const BindingFlags Statics = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;

        static object Call(Type type, string method, params object[] arguments)
        {
            try
            {
                return type.GetMethod(method, Statics).Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static unsafe int Fallback()
        {
            int mode = -1;
            Call(typeof(SupportedRenderingFeatures), "FallbackMixedLightingModeByRef", new IntPtr(&mode));
            return mode;
        }

        static unsafe bool Supported(string query, object argument)
        {
            byte answer = 0xAA;
            Call(typeof(SupportedRenderingFeatures), query, argument, new IntPtr(&answer));
            Assert.IsTrue(answer == 0 || answer == 1, "one byte, 0 or 1");
            return answer == 1;
        }

        static SupportedRenderingFeatures Features(Modes defaults, Modes mixed, LightmapBakeType bakeTypes)
        {
            var features = new SupportedRenderingFeatures();
            features.defaultMixedLightingModes = defaults;
            features.mixedLightingModes = mixed;
            features.lightmapBakeTypes = bakeTypes;
            return features;
        }

        const LightmapBakeType AllBakeTypes = LightmapBakeType.Realtime | LightmapBakeType.Baked | LightmapBakeType.Mixed;
        const Modes AllModes = Modes.IndirectOnly | Modes.Subtractive | Modes.Shadowmask;

        // The pipeline's default when it supports it, else the best supported mode.
        [TestCase(Modes.None, AllModes, AllBakeTypes, 2)]
        [TestCase(Modes.Subtractive, AllModes, AllBakeTypes, 1)]
        [TestCase(Modes.IndirectOnly, AllModes, AllBakeTypes, 0)]
        [TestCase(Modes.Shadowmask, Modes.Subtractive, AllBakeTypes, 1)]
        [TestCase(Modes.None, Modes.IndirectOnly, AllBakeTypes, 0)]
        [TestCase(Modes.None, AllModes, LightmapBakeType.Realtime | LightmapBakeType.Mixed, 0)]
        public void TheFallbackMixedModeFollowsTheSupportedModes(Modes defaults, Modes mixed, LightmapBakeType bakeTypes, int expected)
        {
            SupportedRenderingFeatures.active = Features(defaults, mixed, bakeTypes);
            try
            {
                Assert.AreEqual(expected, Fallback());
            }
            finally
            {
                SupportedRenderingFeatures.active = new SupportedRenderingFeatures();
            }
        }

        [Test]
        public void TheDefaultsSupportEveryModeAndFallBackToShadowmask()
        {
            SupportedRenderingFeatures.active = null;
            Assert.IsNotNull(SupportedRenderingFeatures.active, "made again on demand");
            Assert.AreEqual(2, Fallback());
            foreach (MixedLightingMode mode in new[] { MixedLightingMode.IndirectOnly, MixedLightingMode.Subtractive, MixedLightingMode.Shadowmask })
                Assert.IsTrue(Supported("IsMixedLightingModeSupportedByRef", mode), mode.ToString());
            Assert.IsTrue(Supported("IsLightmapsModeSupportedByRef", LightmapsMode.CombinedDirectional));
            Assert.IsTrue(Supported("IsLightmapsModeSupportedByRef", LightmapsMode.NonDirectional));
            Assert.IsFalse(Supported("IsLightmapsModeSupportedByRef", (LightmapsMode)2));
        }

        [Test]
        public void WithoutMixedModesNoMixedModeAndNoMixedBakingIsSupported()
        {
            SupportedRenderingFeatures.active = Features(Modes.None, Modes.None, AllBakeTypes);
            try
            {
                foreach (int mode in new[] { 0, 1, 2, 3, -1 })
                    Assert.IsFalse(Supported("IsMixedLightingModeSupportedByRef", (MixedLightingMode)mode), mode.ToString());
                Assert.IsFalse(Supported("IsLightmapBakeTypeSupportedByRef", LightmapBakeType.Mixed));
                Assert.IsTrue(Supported("IsLightmapBakeTypeSupportedByRef", LightmapBakeType.Baked));

                // Mixed baking needs baking too.
                SupportedRenderingFeatures.active = Features(Modes.None, AllModes, LightmapBakeType.Realtime | LightmapBakeType.Mixed);
                Assert.IsFalse(Supported("IsLightmapBakeTypeSupportedByRef", LightmapBakeType.Mixed));
                Assert.IsFalse(Supported("IsMixedLightingModeSupportedByRef", MixedLightingMode.Shadowmask));
            }
            finally
            {
                SupportedRenderingFeatures.active = new SupportedRenderingFeatures();
            }
        }

        sealed class Pipeline : IRenderPipeline
        {
            public readonly List<string> log;
            public bool disposed { get; set; }
            public Pipeline(List<string> log) { this.log = log; }
            public void Dispose() { disposed = true; }

            public void Render(ScriptableRenderContext renderContext, Camera[] cameras)
            {
                var names = new List<string>();
                foreach (Camera camera in cameras)
                    names.Add(camera == null ? "null" : camera.name);
                log.Add("render " + string.Join(",", names.ToArray()));
            }
        }

        sealed class PipelineAsset : IRenderPipelineAsset
        {
            public readonly List<string> log = new List<string>();
            public readonly string name;
            public PipelineAsset(string name) { this.name = name; }
            public Pipeline last;

            public IRenderPipeline CreatePipeline()
            {
                log.Add("create " + name);
                last = new Pipeline(log);
                return last;
            }

            public void DestroyCreatedInstances() { log.Add("destroy " + name); }
        }

        static void RenderLoop(IRenderPipelineAsset asset, IntPtr loop)
        {
            Call(typeof(RenderPipelineManager), "DoRenderLoop_Internal", asset, loop);
        }

        [Test]
        public void AContextWithoutALoopIsRefusedBeforeTheEngineIsAsked()
        {
            var asset = new PipelineAsset("C");
            try
            {
                Fake.Calls();
                Assert.Throws<ArgumentException>(() => RenderLoop(asset, IntPtr.Zero));
                Assert.AreEqual(new string[0], Fake.Calls());
                Assert.AreEqual(new[] { "create C" }, asset.log.ToArray());
            }
            finally
            {
                Call(typeof(RenderPipelineManager), "CleanupRenderPipeline");
            }
        }

        sealed class ReflectionSystem : IScriptableRuntimeReflectionSystem
        {
            public bool answer;
            public int disposals;
            public bool TickRealtimeProbes() { return answer; }
            public void Dispose() { ++disposals; }
        }

        static unsafe bool Tick(object wrapper)
        {
            byte result = 0xAA;
            wrapper.GetType().GetMethod("Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(wrapper, new object[] { new IntPtr(&result) });
            Assert.IsTrue(result == 0 || result == 1);
            return result == 1;
        }

        [Test]
        public void AnInstalledReflectionSystemIsTickedAndDisposedWhenReplaced()
        {
            Type settings = typeof(ScriptableRuntimeReflectionSystemSettings);
            PropertyInfo system = settings.GetProperty("Internal_ScriptableRuntimeReflectionSystemSettings_system", Statics);
            object wrapper = settings.GetProperty("Internal_ScriptableRuntimeReflectionSystemSettings_instance", Statics).GetValue(null, null);
            var first = new ReflectionSystem { answer = true };
            var second = new ReflectionSystem();
            system.SetValue(null, first, null);
            Assert.IsTrue(Tick(wrapper));
            system.SetValue(null, first, null);
            Assert.AreEqual(0, first.disposals, "the same system again");
            system.SetValue(null, second, null);
            Assert.AreEqual(1, first.disposals);
            Assert.IsFalse(Tick(wrapper));
            system.SetValue(null, null, null);
            Assert.AreEqual(1, second.disposals);
            Assert.IsFalse(Tick(wrapper), "no system");
        }

        [Test]
        public void ProbeEventsReachTheirHandlersWhenSet()
        {
            Call(typeof(ReflectionProbe), "CallReflectionProbeEvent", null, ReflectionProbeEvent.ReflectionProbeAdded);
            Call(typeof(ReflectionProbe), "CallSetDefaultReflection", new object[] { null });
            var heard = new List<string>();
            Action<ReflectionProbe, ReflectionProbeEvent> changed = (probe, kind) => heard.Add("changed " + kind);
            Action<Cubemap> defaultSet = cubemap => heard.Add("default " + (cubemap == null ? "none" : cubemap.name));
            ReflectionProbe.reflectionProbeChanged += changed;
            ReflectionProbe.defaultReflectionSet += defaultSet;
            try
            {
                Call(typeof(ReflectionProbe), "CallReflectionProbeEvent", null, ReflectionProbeEvent.ReflectionProbeRemoved);
                Call(typeof(ReflectionProbe), "CallSetDefaultReflection", new object[] { null });
                Assert.AreEqual(new[] { "changed ReflectionProbeRemoved", "default none" }, heard.ToArray());
            }
            finally
            {
                ReflectionProbe.reflectionProbeChanged -= changed;
                ReflectionProbe.defaultReflectionSet -= defaultSet;
            }
        }

        // The culling pass's records: 8 bytes each, index then the previous and the new state.
        static IntPtr Records(params int[] indexPreviousCurrent)
        {
            int count = indexPreviousCurrent.Length / 3;
            IntPtr records = Marshal.AllocHGlobal(8 * Math.Max(count, 1));
            for (int i = 0; i < count; ++i)
            {
                Marshal.WriteInt32(records, 8 * i, indexPreviousCurrent[3 * i]);
                Marshal.WriteByte(records, 8 * i + 4, (byte)indexPreviousCurrent[3 * i + 1]);
                Marshal.WriteByte(records, 8 * i + 5, (byte)indexPreviousCurrent[3 * i + 2]);
                Marshal.WriteInt16(records, 8 * i + 6, 0);
            }
            return records;
        }

        static void SendEvents(CullingGroup group, IntPtr records, int count)
        {
            Call(typeof(CullingGroup), "SendEvents", group, records, count);
        }

        [Test]
        public void CullingChangesReachTheCallbackInOrder()
        {
            var group = new CullingGroup();
            var heard = new List<string>();
            IntPtr records = Records(3, 0x81, 0x02, 7, 0x01, 0x80);
            try
            {
                SendEvents(group, records, 2);
                group.onStateChanged = sphere => heard.Add(sphere.index + (sphere.hasBecomeVisible ? " shown " : sphere.hasBecomeInvisible ? " hidden " : " ")
                    + sphere.previousDistance + ">" + sphere.currentDistance);
                SendEvents(group, records, 0);
                SendEvents(group, records, -1);
                Assert.AreEqual(0, heard.Count, "no records");
                SendEvents(group, records, 2);
                Assert.AreEqual(new[] { "3 hidden 1>2", "7 shown 1>0" }, heard.ToArray());

                // The callback is read again for every record.
                heard.Clear();
                group.onStateChanged = sphere => { heard.Add("first " + sphere.index); group.onStateChanged = null; };
                Assert.Throws<NullReferenceException>(() => SendEvents(group, records, 2));
                Assert.AreEqual(new[] { "first 3" }, heard.ToArray());
                Assert.Throws<NullReferenceException>(() => SendEvents(null, records, 1));
            }
            finally
            {
                Marshal.FreeHGlobal(records);
            }
        }

        // The finaliser, run here on the main thread as the runtime's finaliser thread would.
        static void Finalise(CullingGroup group)
        {
            typeof(CullingGroup).GetMethod("Finalize", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(group, null);
        }

        // Only a group left undisposed is reported from the finaliser, which then releases it.
        [Test]
        public void ADisposedCullingGroupIsNotReportedByItsFinaliser()
        {
            var disposed = new CullingGroup();
            disposed.m_Ptr = Graphics.NewCullingGroupBlock();
            disposed.Dispose();
            Assert.AreEqual(IntPtr.Zero, disposed.m_Ptr);
            Finalise(disposed);
            Assert.LogIsEmpty();

            var forgotten = new CullingGroup();
            forgotten.m_Ptr = Graphics.NewCullingGroupBlock();
            Finalise(forgotten);
            Assert.LogContains("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
            Assert.AreEqual(IntPtr.Zero, forgotten.m_Ptr);
            Finalise(forgotten);
            Assert.LogIsEmpty();
        }
    }
}
