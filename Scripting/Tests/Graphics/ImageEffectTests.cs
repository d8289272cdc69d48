using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    public class PlainEffect : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    }

    public class OpaqueEffect : MonoBehaviour
    {
        // The opaque stage wins over the after-scale one.
        [ImageEffectOpaque, ImageEffectAfterScale]
        void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    }

    public class AfterScaleEffect : MonoBehaviour
    {
        [ImageEffectAfterScale, ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    }

    public class NoEffect : MonoBehaviour
    {
        void Update() {}
    }

    // Behaviours with "OnRenderImage" on a camera's game object register their image effects
    // with the camera when enabled, the stage and LDR flag from the method's attributes, and
    // leave when disabled.
    public class ImageEffectTests
    {
        static string Describe(int[] values)
        {
            return string.Join(" ", values);
        }

        [Test]
        public void EnabledEffectsJoinTheCameraByStageAndLeaveWhenDisabled()
        {
            GameObject gameObject = new GameObject("Effects");
            Camera camera = gameObject.AddComponent<Camera>();
            PlainEffect plain = gameObject.AddComponent<PlainEffect>();
            OpaqueEffect opaque = gameObject.AddComponent<OpaqueEffect>();
            gameObject.AddComponent<AfterScaleEffect>();
            gameObject.AddComponent<NoEffect>();
            // Components: transform 0, camera 1, then the effects 2, 3 and 4.
            const int p = 2, o = 3, a = 4;
            Assert.AreEqual(Describe(new[] { 0, 0, o, 1, 0, p, 2, 1, a }), Describe(Cameras.ImageFilters(camera)));
            plain.enabled = false;
            opaque.enabled = false;
            Assert.AreEqual(Describe(new[] { 2, 1, a }), Describe(Cameras.ImageFilters(camera)));
            plain.enabled = true;
            Assert.AreEqual(Describe(new[] { 1, 0, p, 2, 1, a }), Describe(Cameras.ImageFilters(camera)));
            Object.DestroyImmediate(gameObject);
            Assert.LogIsEmpty();
        }

        // Hostile arguments of the script blit: no material, a destroyed texture.
        [Test]
        public void BlitRefusesAMissingMaterialAndDestroyedTextures()
        {
            var source = new RenderTexture(new RenderTextureDescriptor(4, 4, RenderTextureFormat.RGBA32, 0));
            var destination = new RenderTexture(new RenderTextureDescriptor(4, 4, RenderTextureFormat.RGBA32, 0));
            var error = Assert.Throws<ArgumentNullException>(() => KestuEngine.Graphics.Blit(source, destination, null));
            Assert.AreEqual("mat", error.ParamName);
            var material = new Material(Graphics.NewShader(new[] { "_MainTex" }));
            Object.DestroyImmediate(source);
            Assert.Throws<NullReferenceException>(() => KestuEngine.Graphics.Blit(source, destination, material, 0));
            Assert.Throws<NullReferenceException>(() => KestuEngine.Graphics.Blit(source, destination));
            Object.DestroyImmediate(destination);
            Object.DestroyImmediate(material);
        }

        [Test]
        public void AnEffectWithoutACameraRegistersNothing()
        {
            GameObject gameObject = new GameObject("Bare");
            gameObject.AddComponent<PlainEffect>();
            Camera camera = new GameObject("Elsewhere").AddComponent<Camera>();
            Assert.AreEqual("", Describe(Cameras.ImageFilters(camera)));
            Object.DestroyImmediate(gameObject);
            Object.DestroyImmediate(camera.gameObject);
        }
    }
}
