using System;
using KestuEngine;

namespace KestuTest
{
    // Materials through the engine's own bodies: a material on a shader declaring its properties,
    // values set and read back by name, keywords, copies, the queue and what an absent property
    // answers.
    public class MaterialTests
    {
        [Test]
        public void ValuesOfDeclaredPropertiesAreKeptAndRead()
        {
            var material = new Material(Graphics.NewShader(new[] { "_Cutoff", "_Color", "_MainTex" }));
            Assert.AreSame(material.shader, material.shader);
            Assert.IsTrue(material.HasProperty("_Cutoff"));
            Assert.IsTrue(material.HasProperty("_Color"));
            Assert.IsFalse(material.HasProperty("_Nope"));
            Assert.AreEqualBits(0.0f, material.GetFloat("_Cutoff"));
            material.SetFloat("_Cutoff", 0.25f);
            Assert.AreEqualBits(0.25f, material.GetFloat("_Cutoff"));
            Assert.AreEqualBits(0.25f, Graphics.MaterialFloat(material, Shader.PropertyToID("_Cutoff")));
            Assert.AreEqual(new Color(1, 1, 1, 1), material.color);
            material.SetColor("_Color", new Color(0.25f, 0.6f, 0.75f, 1));
            Assert.AreEqual(new Color(0.25f, 0.6f, 0.75f, 1), material.GetColor(Shader.PropertyToID("_Color")));
            Assert.IsNull(material.mainTexture);
            Assert.LogIsEmpty();
        }

        [Test]
        public void AnAbsentPropertyAnswersNothingAndSaysSo()
        {
            var material = new Material(Graphics.NewShader(new[] { "_Cutoff" }));
            Log.Drain();
            Assert.AreEqualBits(0.0f, material.GetFloat("_Glossiness"));
            Assert.AreEqual(new Color(0, 0, 0, 0), material.GetColor("_Tint"));
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            Assert.AreEqual("Material doesn't have a float or range property '_Glossiness'", entries[0].message);
            Assert.AreEqual("Material doesn't have a color property '_Tint'", entries[1].message);
            // A value for a property the shader lacks is kept nowhere.
            material.SetFloat("_Glossiness", 1.0f);
            Assert.IsTrue(float.IsNaN(Graphics.MaterialFloat(material, Shader.PropertyToID("_Glossiness"))));
        }

        [Test]
        public void KeywordsAreEnabledOnceAndTravelWithCopies()
        {
            var material = new Material(Graphics.NewShader(new[] { "_Cutoff" }));
            Assert.IsFalse(material.IsKeywordEnabled("FOG_EXP"));
            material.EnableKeyword("FOG_EXP");
            material.EnableKeyword("FOG_EXP");
            material.EnableKeyword(null);
            Assert.IsTrue(material.IsKeywordEnabled("FOG_EXP"));
            material.SetFloat("_Cutoff", 0.5f);
            var copy = new Material(material);
            Assert.IsTrue(copy.IsKeywordEnabled("FOG_EXP"));
            Assert.AreEqualBits(0.5f, copy.GetFloat("_Cutoff"));
            Assert.AreSame(material.shader, copy.shader);
            copy.DisableKeyword("FOG_EXP");
            Assert.IsFalse(copy.IsKeywordEnabled("FOG_EXP"));
            Assert.IsTrue(material.IsKeywordEnabled("FOG_EXP"));
        }

        [Test]
        public void TheQueueIsTheShadersUntilTheMaterialSetsOne()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            Assert.AreEqual(2000, material.renderQueue);
            material.renderQueue = 3100;
            Assert.AreEqual(3100, material.renderQueue);
            material.renderQueue = 9000;
            Assert.AreEqual(5000, material.renderQueue);
            material.renderQueue = -1;
            Assert.AreEqual(2000, material.renderQueue);
        }

        [Test]
        public void ADestroyedMaterialRaisesInsteadOfReachingTheEngine()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            KestuEngine.Object.DestroyImmediate(material);
            Assert.Throws<NullReferenceException>(() => material.SetFloat("_X", 1));
            Assert.Throws<NullReferenceException>(() => material.IsKeywordEnabled("FOG_EXP"));
        }
    }
}
