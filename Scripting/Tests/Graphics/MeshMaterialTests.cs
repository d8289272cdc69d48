using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Rendering;

namespace KestuTest
{
    // Materials and their properties, shader property IDs and compute kernels, through the
    // engine's own bodies.
    public class MeshMaterialTests
    {
        [Test]
        public void SetIntStoresTheFloat()
        {
            var material = new Material(Graphics.NewShader(new[] { "_X" }));
            material.SetInt("_X", 3);
            Assert.AreEqualBits(3.0f, Graphics.MaterialFloat(material, Shader.PropertyToID("_X")));
            Assert.IsTrue(material.HasProperty("_X"));
            Assert.IsFalse(material.HasProperty("_Y"));
        }

        [Test]
        public void APropertyIDIsStableForItsName()
        {
            Assert.AreEqual(Shader.PropertyToID("_Colour"), Shader.PropertyToID("_Colour"));
            Assert.IsTrue(Shader.PropertyToID("_Colour") != Shader.PropertyToID("_Other"));
        }

        [Test]
        public void AMaterialFromStringLogsAndUsesTheDefaultShader()
        {
            Log.Drain();
            var material = new Material("Shader \"x\" {}");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Trying to create a material from string - this is no longer supported.", entries[0].message);
            Assert.IsTrue(material != null);
            // The error shader declares no properties.
            Assert.IsFalse(material.HasProperty("_MainTex"));
            Assert.IsNull(material.mainTexture);
        }

        [Test]
        public void MaterialsNeedAShaderOrASource()
        {
            Assert.AreEqual("shader", Assert.Throws<ArgumentNullException>(() => new Material((Shader)null)).ParamName);
            Assert.AreEqual("source", Assert.Throws<ArgumentNullException>(() => new Material((Material)null)).ParamName);
            var source = new Material(Graphics.NewShader(new[] { "_A" }));
            source.SetFloat("_A", 0.5f);
            var copy = new Material(source);
            Assert.AreEqualBits(0.5f, Graphics.MaterialFloat(copy, Shader.PropertyToID("_A")));
        }

        [Test]
        public void AMissingTexturePropertyLogsItsName()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            Log.Drain();
            Assert.IsNull(material.GetTexture("_Detail"));
            Assert.LogContains("Material doesn't have a texture property '_Detail'");
        }

        [Test]
        public void KeywordsTurnOnAndOff()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            material.EnableKeyword("GLOW");
            Assert.IsTrue(Graphics.MaterialHasKeyword(material, "GLOW"));
            material.DisableKeyword("GLOW");
            Assert.IsFalse(Graphics.MaterialHasKeyword(material, "GLOW"));
        }

        [Test]
        public void FindKernelNamesItsIndexOrRaises()
        {
            ComputeShader shader = Graphics.NewComputeShader(new[] { "CSMain", "Blur" });
            Assert.AreEqual(1, shader.FindKernel("Blur"));
            Assert.AreEqual("Kernel 'Sharpen' not found.", Assert.Throws<ArgumentException>(() => shader.FindKernel("Sharpen")).Message);
        }
    }
}
