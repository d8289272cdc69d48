using System;
using KestuEngine;

namespace KestuTest
{
    // Colours, rectangles, bounds, layer masks, rect offsets and gradients.
    public class ColourRectBoundsTests
    {
        [Test]
        public void Color32SaturatesEachChannel()
        {
            Color32 c = new Color(0.5f, -1f, 2f, float.NaN);
            Assert.AreEqual(127, (int)c.r);
            Assert.AreEqual(0, (int)c.g);
            Assert.AreEqual(255, (int)c.b);
            Assert.AreEqual(0, (int)c.a);
            Color32 edges = new Color(0.999f, 1f, 0f, float.PositiveInfinity);
            Assert.AreEqual(254, (int)edges.r);
            Assert.AreEqual(255, (int)edges.g);
            Assert.AreEqual(0, (int)edges.b);
            Assert.AreEqual(255, (int)edges.a);

            Color back = new Color32(127, 0, 255, 1);
            Assert.AreEqualBits(0.498039216f, back.r);
            Assert.AreEqualBits(1f, back.b);
            Assert.AreEqual("RGBA(127, 0, 255, 1)", new Color32(127, 0, 255, 1).ToString());
        }

        // The lowest byte of the 32-bit word is r.
        [Test]
        public unsafe void Color32IsOneLittleEndianWord()
        {
            Color32 c = new Color32(1, 2, 3, 4);
            Assert.AreEqual(0x04030201, *(int*)&c);
        }

        [Serializable]
        public class Tinted
        {
            public Color32 glow;
            public Color tint;
            public Rect area;
            public LayerMask mask;
        }

        // Script values through the engine's JSON: a Color32 by its channels, a LayerMask by its
        // bits.
        [Test]
        public void ValuesThroughTheEngineJson()
        {
            var tinted = new Tinted {glow = new Color32(1, 2, 3, 250), tint = new Color(0.5f, 0.25f, 1f, 1f), area = new Rect(1f, 2f, 3f, 4f), mask = 0x300};
            string json = JsonUtility.ToJson(tinted);
            Assert.AreEqual("{\"glow\":{\"r\":1,\"g\":2,\"b\":3,\"a\":250},\"tint\":{\"r\":0.5,\"g\":0.25,\"b\":1.0,\"a\":1.0}," +
                "\"area\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0},\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":768}}", json);
            Tinted back = JsonUtility.FromJson<Tinted>(json);
            Assert.AreEqual(0x01020300 | 250, (back.glow.r << 24) | (back.glow.g << 16) | (back.glow.b << 8) | back.glow.a);
            Assert.AreEqual(tinted.tint, back.tint);
            Assert.AreEqual(tinted.area, back.area);
            Assert.AreEqual(0x300, (int)back.mask);

            JsonUtility.FromJsonOverwrite("{\"glow\":{\"g\":77}}", back);
            Assert.AreEqual("1 77 3 250", back.glow.r + " " + back.glow.g + " " + back.glow.b + " " + back.glow.a);
        }

        [Test]
        public void NamedColours()
        {
            Color yellow = Color.yellow;
            Assert.AreEqualBits(1f, yellow.r);
            Assert.AreEqualBits(0.921568632f, yellow.g);
            Assert.AreEqualBits(0.0156862754f, yellow.b);
            Assert.AreEqualBits(1f, yellow.a);
            float[] bytes = {235f, 4f, 255f};
            Assert.AreEqualBits(bytes[0] / bytes[2], yellow.g, "235/255");
            Assert.AreEqualBits(bytes[1] / bytes[2], yellow.b, "4/255");
            Color[] named = {Color.red, Color.green, Color.white, Color.black, Color.magenta, Color.gray, Color.clear};
            Color[] values = {new Color(1, 0, 0, 1), new Color(0, 1, 0, 1), new Color(1, 1, 1, 1), new Color(0, 0, 0, 1), new Color(1, 0, 1, 1),
                new Color(0.5f, 0.5f, 0.5f, 1), new Color(0, 0, 0, 0)};
            Assert.AreEqual(values, named);
            Assert.IsTrue(new Color(0.25f, 0.5f, 0.75f).Equals(new Color(0.25f, 0.5f, 0.75f, 1f)));
        }

        [Test]
        public void ColourArithmeticAndEquality()
        {
            Assert.AreEqual(Color.white, Color.Lerp(Color.black, Color.white, 2f));
            Assert.AreEqual(Color.black, Color.Lerp(Color.black, Color.white, -1f));
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 0.5f), Color.Lerp(Color.clear, Color.white, 0.5f));
            Assert.AreEqual(new Color(0.5f, 1f, 1.5f, 2f), new Color(0.25f, 0.5f, 0.75f, 1f) * 2f);

            Color almost = new Color(1f, 1f, 1f, 0.999995f);
            Assert.IsTrue(Color.white == almost && !(Color.white != almost));
            Assert.IsFalse(Color.white.Equals(almost));
            Assert.IsFalse(Color.white.Equals((object)new Vector4(1f, 1f, 1f, 1f)));
            Assert.AreEqual(((Vector4)Color.white).GetHashCode(), Color.white.GetHashCode());
            Assert.AreEqual("RGBA(1.000, 0.922, 0.016, 1.000)", Color.yellow.ToString());
        }

        [Test]
        public void RectContainsIsHalfOpen()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            Assert.IsTrue(r.Contains(new Vector2(0f, 0f)));
            Assert.IsTrue(r.Contains(new Vector2(9.99f, 5f)));
            Assert.IsFalse(r.Contains(new Vector2(10f, 5f)));
            Assert.IsFalse(r.Contains(new Vector2(5f, 10f)));
            Assert.IsTrue(r.Contains(new Vector3(5f, 5f, 1000f)));
            Assert.IsFalse(r.Contains(new Vector2(float.NaN, 5f)));

            Rect inverse = new Rect(10f, 0f, -10f, 10f);
            foreach (Vector2 p in new[] {new Vector2(0f, 0f), new Vector2(5f, 5f), new Vector2(10f, 5f), new Vector2(9.99f, 0f)})
                Assert.IsFalse(inverse.Contains(p), "an inverse rectangle contains nothing: " + p);
            Assert.AreEqual(new Rect(0f, 0f, 10f, 10f), Rect.OrderMinMax(inverse));
            Assert.AreEqual(new Rect(0f, 0f, 10f, 10f), Rect.OrderMinMax(new Rect(0f, 10f, 10f, -10f)));
            Assert.AreEqual(r, Rect.OrderMinMax(r));
        }

        [Test]
        public void RectEdges()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            r.xMin = 2f;
            Assert.AreEqual(new Rect(2f, 0f, 8f, 10f), r);
            r = new Rect(0f, 0f, 10f, 10f);
            r.xMax = 4f;
            Assert.AreEqual(new Rect(0f, 0f, 4f, 10f), r);
            r.yMin = 3f;
            r.yMax = 5f;
            Assert.AreEqual(new Rect(0f, 3f, 4f, 2f), r);
            r.x = 1f;
            Assert.AreEqual(new Rect(1f, 3f, 4f, 2f), r);
            Assert.AreEqual(new Rect(1f, 2f, 3f, 4f), Rect.MinMaxRect(1f, 2f, 4f, 6f));
            Assert.AreEqual(new Rect(1f, 2f, 3f, 4f), new Rect(new Vector2(1f, 2f), new Vector2(3f, 4f)));
            Assert.AreEqual(new Rect(1f, 2f, 3f, 4f), new Rect(new Rect(1f, 2f, 3f, 4f)));
            Rect q = new Rect(1f, 2f, 4f, 6f);
            Assert.IsTrue(q.center.Equals(new Vector2(3f, 5f)) && q.max.Equals(new Vector2(5f, 8f)));
            Assert.IsTrue(q.min.Equals(q.position) && q.size.Equals(new Vector2(4f, 6f)));
            Assert.AreEqual(new Rect(0f, 0f, 0f, 0f), Rect.zero);
        }

        [Test]
        public void RectOverlaps()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            Assert.IsFalse(r.Overlaps(new Rect(10f, 0f, 5f, 5f)), "a shared edge");
            Assert.IsTrue(r.Overlaps(new Rect(9.5f, 0f, 5f, 5f)));
            Rect inverse = new Rect(10f, 0f, -5f, 5f);
            Assert.IsFalse(r.Overlaps(inverse));
            Assert.IsTrue(r.Overlaps(inverse, true));
            Assert.IsFalse(r.Overlaps(inverse, false));
        }

        [Test]
        public void RectEquality()
        {
            Rect nan = new Rect(float.NaN, 0f, 1f, 1f);
            Rect copy = nan;
            Assert.IsFalse(nan == copy);
            Assert.IsTrue(nan != copy);
            Assert.IsTrue(nan.Equals(copy));
            Rect a = new Rect(1f, 2f, 3f, 4f);
            Assert.IsTrue(a == new Rect(1f, 2f, 3f, 4f));
            Assert.IsTrue(a != new Rect(1f, 2f, 3f, 4.0001f));
            Assert.IsFalse(a.Equals((object)new Vector4(1f, 2f, 3f, 4f)));
            // hash(x) ^ (hash(width) << 2) ^ (hash(y) >> 2) ^ (hash(height) >> 1)
            Assert.AreEqual(0x3f800000 ^ (0x40400000 << 2) ^ (0x40000000 >> 2) ^ (0x40800000 >> 1), a.GetHashCode());
            Assert.AreEqual("(x:1.00, y:2.00, width:3.00, height:4.00)", a.ToString());
        }

        [Test]
        public void BoundsEncapsulate()
        {
            Bounds b = new Bounds(new Vector3(0f, 0f, 0f), new Vector3(2f, 2f, 2f));
            MathsChecks.Same(new Vector3(-1f, -1f, -1f), b.min);
            MathsChecks.Same(new Vector3(1f, 1f, 1f), b.max);
            b.Encapsulate(new Vector3(3f, 0f, 0f));
            MathsChecks.Same(new Vector3(1f, 0f, 0f), b.center);
            MathsChecks.Same(new Vector3(2f, 1f, 1f), b.extents);
            MathsChecks.Same(new Vector3(4f, 2f, 2f), b.size);
            b.size = new Vector3(8f, 8f, 8f);
            MathsChecks.Same(new Vector3(4f, 4f, 4f), b.extents);
            b.SetMinMax(new Vector3(0f, 0f, 0f), new Vector3(2f, 4f, 6f));
            MathsChecks.Same(new Vector3(1f, 2f, 3f), b.center);
            Assert.AreEqual("Center: (1.0, 2.0, 3.0), Extents: (1.0, 2.0, 3.0)", b.ToString());
        }

        [Test]
        public void BoundsEquality()
        {
            Bounds a = new Bounds(new Vector3(0f, 0f, 0f), new Vector3(2f, 2f, 2f));
            Bounds near = new Bounds(new Vector3(0f, 0f, 5e-6f), new Vector3(2f, 2f, 2f));
            Assert.IsTrue(a == near && !(a != near));
            Assert.IsFalse(a.Equals(near));
            Assert.IsTrue(a.Equals((object)new Bounds(new Vector3(0f, 0f, 0f), new Vector3(2f, 2f, 2f))));
            Assert.AreEqual(a.center.GetHashCode() ^ (a.extents.GetHashCode() << 2), a.GetHashCode());
        }

        [Test]
        public void LayerMaskKeepsItsBits()
        {
            LayerMask all = -1;
            Assert.AreEqual(-1, (int)all);
            LayerMask some = 0x0500;
            int bits = some;
            Assert.AreEqual(0x0500, bits);
            Assert.AreEqual(0, LayerMask.NameToLayer("Default"));
            Assert.AreEqual(-1, LayerMask.NameToLayer("No layer is named so"));
        }

        [Test]
        public void RectOffsetMargins()
        {
            RectOffset offset = new RectOffset(1, 2, 3, 4);
            Assert.AreEqual(3, offset.horizontal);
            Assert.AreEqual(7, offset.vertical);
            Assert.AreEqual(new Rect(9f, 7f, 103f, 107f), offset.Add(new Rect(10f, 10f, 100f, 100f)));
            Assert.AreEqual("RectOffset (l:1 r:2 t:3 b:4)", offset.ToString());
            RectOffset empty = new RectOffset();
            Assert.AreEqual(0, empty.left + empty.right + empty.top + empty.bottom);

            // Destroyed once; a second destroy does nothing and accessors then refuse.
            offset.Destroy();
            Assert.IsTrue(offset.m_Ptr == IntPtr.Zero);
            offset.Destroy();
            var refused = Assert.Throws<ArgumentNullException>(() => { int unused = offset.left; });
            Assert.AreEqual("_kestu_self", refused.ParamName);
            Assert.Throws<ArgumentNullException>(() => offset.Add(new Rect()));
        }

        // Made in a frame of its own, so that nothing on the test's stack keeps them.
        static void Abandon(int count, RectOffset owner)
        {
            for (int i = 0; i < count; i++)
            {
                new Gradient().colorKeys = new[] {new GradientColorKey(Color.red, 0.5f)};
                new RectOffset(i, 1, 2, 3);
                new RectOffset(owner, owner.m_Ptr);
            }
        }

        // The finaliser thread frees the native blocks of abandoned gradients and offsets; an
        // offset that is a view into its source's block frees nothing.
        [Test]
        public void FinalisersFreeTheNativeBlocks()
        {
            RectOffset owner = new RectOffset(1, 2, 3, 4);
            Abandon(200, owner);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            Assert.LogIsEmpty();
            Assert.AreEqual(3, owner.horizontal);
            Assert.AreEqual(7, owner.vertical);
        }

        [Test]
        public void ANewGradientHoldsWhiteKeysAtBothEnds()
        {
            Gradient g = new Gradient();
            GradientColorKey[] colours = g.colorKeys;
            Assert.AreEqual(2, colours.Length);
            Assert.AreEqual(Color.white, colours[0].color);
            Assert.AreEqual(Color.white, colours[1].color);
            Assert.AreEqualBits(0f, colours[0].time);
            Assert.AreEqualBits(1f, colours[1].time);
            GradientAlphaKey[] alphas = g.alphaKeys;
            Assert.AreEqual(2, alphas.Length);
            Assert.AreEqualBits(1f, alphas[0].alpha);
            Assert.AreEqualBits(1f, alphas[1].alpha);
            Assert.AreEqualBits(0f, alphas[0].time);
            Assert.AreEqualBits(1f, alphas[1].time);
        }

        // Equal by the native key comparison, not by reference.
        [Test]
        public void GradientsCompareTheirKeys()
        {
            Gradient a = new Gradient();
            Gradient b = new Gradient();
            Assert.IsTrue(a.Equals(b) && a.Equals((object)b));
            Assert.IsFalse(a.Equals(null) || a.Equals((object)null));
            Assert.IsFalse(a.Equals((object)"gradient"));
            b.colorKeys = new[] {new GradientColorKey(Color.red, 0.5f)};
            Assert.IsFalse(a.Equals(b));
            Assert.AreEqual(a.m_Ptr.GetHashCode(), a.GetHashCode());
        }

        [Test]
        public void RefusedGradientKeysAreLoggedAndKept()
        {
            Gradient g = new Gradient();
            g.colorKeys = new[] {new GradientColorKey(Color.red, 0.25f), new GradientColorKey(Color.black, 0.75f)};
            Assert.LogIsEmpty();

            g.colorKeys = new GradientColorKey[9];
            Assert.LogContains("Max number of color keys is 8 (given 9)");
            g.colorKeys = null;
            Assert.LogContains("SetKeys: Invalid input ColorKey array");
            g.alphaKeys = new GradientAlphaKey[9];
            Assert.LogContains("Max number of alpha keys is 8 (given 9)");
            g.alphaKeys = null;
            Assert.LogContains("SetKeys: Invalid input AlphaKey array");

            GradientColorKey[] kept = g.colorKeys;
            Assert.AreEqual(2, kept.Length);
            Assert.AreEqual(Color.red, kept[0].color);
            Assert.AreEqual(Color.black, kept[1].color);
            Assert.AreEqual(2, g.alphaKeys.Length);
        }
    }
}
