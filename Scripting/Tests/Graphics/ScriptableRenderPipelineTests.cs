using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // A scriptable pipeline asset named by the graphics settings takes the frame's cameras: the
    // engine hands them over through the render loop's context, answers the context's camera
    // queries while the loop runs (and refuses them after), and asks the asset for default
    // materials.
    public class ScriptableRenderPipeline
    {
        const BindingFlags Members = BindingFlags.Instance | BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;

        static object Call(object target, string method, params object[] arguments)
        {
            Type type = target as Type ?? target.GetType();
            try
            {
                return type.GetMethod(method, Members).Invoke(target is Type ? null : target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static int CameraCount(ScriptableRenderContext context)
        {
            return (int)Call(context, "GetNumberOfCameras_Internal");
        }

        static Camera CameraAt(ScriptableRenderContext context, int index)
        {
            return (Camera)Call(context, "GetCamera_Internal", index);
        }

        static string Name(Camera camera)
        {
            return camera == null ? "null" : camera.name;
        }

        static string[] Messages()
        {
            var messages = new List<string>();
            foreach (LogEntry entry in Log.Drain())
                messages.Add(entry.message);
            return messages.ToArray();
        }

        public class RecordingPipeline : IRenderPipeline
        {
            readonly TestPipelineAsset m_Asset;
            public bool disposed { get; set; }
            public RecordingPipeline(TestPipelineAsset asset) { m_Asset = asset; }
            public void Dispose() { disposed = true; }

            public void Render(ScriptableRenderContext context, Camera[] cameras)
            {
                var names = new List<string>();
                foreach (Camera camera in cameras)
                    names.Add(Name(camera));
                int count = CameraCount(context);
                m_Asset.log.Add("render " + m_Asset.name + " " + string.Join(",", names.ToArray()) + " count " + count + " last " + Name(CameraAt(context, count - 1))
                    + " below " + Name(CameraAt(context, -1)) + " past " + Name(CameraAt(context, count)));
                m_Asset.lastContext = context;
            }
        }

        public class TestPipelineAsset : ScriptableObject, IRenderPipelineAsset
        {
            public readonly List<string> log = new List<string>();
            public ScriptableRenderContext lastContext;
            public RecordingPipeline last;
            public Material material;
            public int materialCalls;

            public IRenderPipeline CreatePipeline()
            {
                log.Add("create " + name);
                last = new RecordingPipeline(this);
                return last;
            }

            public void DestroyCreatedInstances() { log.Add("destroy " + name); }

            // Kind 0 answers a material, 7 none, 4 throws, 2 a shader, 1 needs an argument.
            public Material GetDefaultMaterial() { ++materialCalls; return material; }
            public Material GetDefault2DMaterial() { ++materialCalls; return null; }
            public Material GetDefaultUIMaterial() { ++materialCalls; throw new InvalidOperationException("no UI material"); }
            public Shader GetDefaultLineMaterial() { ++materialCalls; return material.shader; }
            public Material GetDefaultParticleMaterial(int variant) { ++materialCalls; return material; }
        }

        // Not a pipeline asset: the settings may name any script.
        public class PlainAsset : ScriptableObject
        {
        }

        static TestPipelineAsset NewAsset(string name)
        {
            var asset = ScriptableObject.CreateInstance<TestPipelineAsset>();
            asset.name = name;
            return asset;
        }

        static void Reset()
        {
            Graphics.SetRenderPipelineAsset(null);
            Call(typeof(RenderPipelineManager), "CleanupRenderPipeline");
        }

        [Test]
        public void AFrameHandsTheCamerasToThePipelineWhichMayAskForThemOnlyWhileItRenders()
        {
            new GameObject("First").AddComponent<Camera>();
            Camera second = new GameObject("Second").AddComponent<Camera>();
            Cameras.SetDepth(second, 1.0f);
            TestPipelineAsset asset = NewAsset("A");
            try
            {
                Graphics.SetRenderPipelineAsset(asset);
                Assert.IsTrue(Graphics.IsScriptableRenderPipelineActive());
                Graphics.RenderFrameCameras();
                Graphics.RenderFrameCameras();
                string render = "render A First,Second count 2 last Second below null past null";
                Assert.AreEqual(new[] { "create A", render, render }, asset.log.ToArray());
                // The missing blit shader is reported by every context; the bad indices once each.
                Assert.AreEqual(new[] { "Unable to use Blit. Shader is not yet initialized!", "Index -1 is out of bounds", "Index 2 is out of bounds",
                    "Unable to use Blit. Shader is not yet initialized!" }, Messages());

                // The context kept from the last frame no longer has cameras.
                Assert.AreEqual(0, CameraCount(asset.lastContext));
                Assert.IsNull(CameraAt(asset.lastContext, 0));
                Assert.AreEqual(new[] { "Trying to access invalid active cameras pointer" }, Messages());
            }
            finally
            {
                Reset();
            }
        }

        [Test]
        public void ThePipelineIsMadeOnceAgainAfterDisposalAndGoesWithItsAsset()
        {
            new GameObject("Only").AddComponent<Camera>();
            TestPipelineAsset a = NewAsset("A");
            TestPipelineAsset b = NewAsset("B");
            try
            {
                Graphics.SetRenderPipelineAsset(a);
                Graphics.RenderFrameCameras();
                Assert.AreSame(a.last, RenderPipelineManager.currentPipeline);
                a.last.Dispose();
                Graphics.RenderFrameCameras();
                Graphics.SetRenderPipelineAsset(b);
                Graphics.RenderFrameCameras();
                string only = " Only count 1 last Only below null past null";
                Assert.AreEqual(new[] { "create A", "render A" + only, "create A", "render A" + only, "destroy A" }, a.log.ToArray());
                Assert.AreEqual(new[] { "create B", "render B" + only }, b.log.ToArray());

                // Without an asset the engine hands nothing over.
                Graphics.SetRenderPipelineAsset(null);
                Assert.IsFalse(Graphics.IsScriptableRenderPipelineActive());
                Graphics.RenderFrameCameras();
                Assert.AreEqual(2, b.log.Count);
            }
            finally
            {
                Reset();
            }
        }

        [Test]
        public void WithoutALivePipelineAssetNothingIsHandedOverAndDefaultsStay()
        {
            new GameObject("Camera").AddComponent<Camera>();
            PlainAsset plain = ScriptableObject.CreateInstance<PlainAsset>();
            TestPipelineAsset dead = NewAsset("Dead");
            try
            {
                Assert.IsFalse(Graphics.IsScriptableRenderPipelineActive(), "no graphics settings");
                Assert.IsNull(Graphics.PipelineDefaultMaterial(0));
                Graphics.SetRenderPipelineAsset(plain);
                Assert.IsFalse(Graphics.IsScriptableRenderPipelineActive(), "a script that is no pipeline asset");
                Graphics.RenderFrameCameras();
                Graphics.SetRenderPipelineAsset(dead);
                KestuEngine.Object.DestroyImmediate(dead);
                Assert.IsFalse(Graphics.IsScriptableRenderPipelineActive(), "a destroyed asset");
                Assert.IsNull(Graphics.PipelineDefaultMaterial(0));
                Graphics.RenderFrameCameras();
                Assert.AreEqual(0, dead.log.Count);
                Assert.IsNull(RenderPipelineManager.currentPipeline);
                Assert.LogIsEmpty();
            }
            finally
            {
                Reset();
            }
        }

        [Test]
        public void DefaultMaterialsAreTheAssetsAnswersOrNone()
        {
            TestPipelineAsset asset = NewAsset("Materials");
            asset.material = new Material(Graphics.NewShader(new string[0]));
            try
            {
                Graphics.SetRenderPipelineAsset(asset);
                Assert.AreSame(asset.material, Graphics.PipelineDefaultMaterial(0));
                Assert.AreEqual(1, asset.materialCalls);
                Assert.IsNull(Graphics.PipelineDefaultMaterial(7), "no 2D material: the settings' own");
                Assert.IsNull(Graphics.PipelineDefaultMaterial(2), "a shader is no material");
                Assert.AreEqual(3, asset.materialCalls);
                Assert.LogIsEmpty();
                Assert.IsNull(Graphics.PipelineDefaultMaterial(4));
                Assert.LogContains("InvalidOperationException: no UI material");
                Assert.AreEqual(4, asset.materialCalls);

                // No method without arguments, no method at all, no such kind: no call.
                foreach (int kind in new[] { 1, 3, 5, 6, 8, -1, 1000 })
                    Assert.IsNull(Graphics.PipelineDefaultMaterial(kind), kind.ToString());
                Assert.AreEqual(4, asset.materialCalls);
                Assert.LogIsEmpty();
            }
            finally
            {
                Reset();
            }
        }
    }
}
