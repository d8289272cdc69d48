// Managed side of the value-utility and script-owned block internal-call tests.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.Serialization;
using KestuEngine;

namespace KestuTests.Core
{
    public static class ValueBodyFixtures
    {
        static string F(float value)
        {
            return value.ToString("0.####", CultureInfo.InvariantCulture);
        }

        static string Q(Quaternion q)
        {
            return "(" + F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w) + ")";
        }

        static string R(Rect r)
        {
            return "(" + F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height) + ")";
        }

        public static string OffsetCalls()
        {
            RectOffset offset = new RectOffset(1, 2, 3, 4);
            string r = "offset:" + offset.left + "," + offset.right + "," + offset.top + "," + offset.bottom + ";";
            r += "sums:" + offset.horizontal + "," + offset.vertical + ";";
            r += "added:" + R(offset.Add(new Rect(10, 10, 100, 50))) + ";";
            // A block never made (or already released) is refused by name.
            RectOffset released = (RectOffset)FormatterServices.GetUninitializedObject(typeof(RectOffset));
            r += ScriptBodyFixtures.Catch("left", () => { int unused = released.left; });
            r += ScriptBodyFixtures.Catch("set_top", () => released.top = 1);
            return r;
        }

        public static string QuaternionCalls()
        {
            string r = "zeroAxis:" + Q(Quaternion.AngleAxis(90, new Vector3(0, 0, 0))) + ";";
            r += "tinyAxis:" + Q(Quaternion.AngleAxis(90, new Vector3(0, 0, 0.0000009f))) + ";";
            r += "axis2:" + Q(Quaternion.AngleAxis(180, new Vector3(0, 0, 2))) + ";";
            r += "inverse:" + Q(Quaternion.Inverse(new Quaternion(1, 2, 3, 4))) + ";";
            r += "euler:" + Q(Quaternion.Euler(0, 0, 90)) + ";";
            return r;
        }

        public static int PropertyNameOf(string name)
        {
            return new PropertyName(name).GetHashCode();
        }

        public static string RandomCalls()
        {
            bool floatsInside = true, intsInside = true, reversedInside = true;
            for (int i = 0; i < 200; ++i)
            {
                float f = KestuEngine.Random.Range(4.0f, 2.0f);
                floatsInside &= f >= 2.0f && f <= 4.0f;
                int n = KestuEngine.Random.Range(0, 3);
                intsInside &= n >= 0 && n < 3;
                int m = KestuEngine.Random.Range(3, 0);
                reversedInside &= m > 0 && m <= 3;
            }
            return "floats:" + floatsInside + ";ints:" + intsInside + ";reversed:" + reversedInside + ";same:" + KestuEngine.Random.Range(5, 5) + ":" +
                F(KestuEngine.Random.Range(1.5f, 1.5f)) + ";";
        }

        public static string LayerCalls()
        {
            return "layers:" + LayerMask.NameToLayer("Default") + ":" + LayerMask.NameToLayer("No such layer") + ";sorting:" +
                SortingLayer.NameToID("No such layer") + ":" + SortingLayer.GetLayerValueFromID(12345) + ";";
        }

        public static List<int> SmallList()
        {
            List<int> list = new List<int>(8);
            list.Add(7);
            list.Add(9);
            return list;
        }

        static string ColorKeys(Gradient g)
        {
            string r = "";
            foreach (GradientColorKey key in g.colorKeys)
                r += "(" + F(key.color.r) + "," + F(key.color.g) + "," + F(key.color.b) + "," + F(key.color.a) + "@" + F(key.time) + ")";
            return r;
        }

        static string AlphaKeys(Gradient g)
        {
            string r = "";
            foreach (GradientAlphaKey key in g.alphaKeys)
                r += "(" + F(key.alpha) + "@" + F(key.time) + ")";
            return r;
        }

        public static string GradientCalls()
        {
            Gradient g = new Gradient();
            string r = "default:" + ColorKeys(g) + AlphaKeys(g) + ";";
            g.colorKeys = new[] { new GradientColorKey(new Color(0, 0.5f, 1, 0.5f), 0.75f), new GradientColorKey(new Color(1, 0, 0, 0.25f), 0.25f) };
            g.alphaKeys = new[] { new GradientAlphaKey(0.5f, 2.0f) };
            r += "set:" + ColorKeys(g) + AlphaKeys(g) + ";";
            GradientColorKey[] nine = new GradientColorKey[9];
            g.colorKeys = nine;
            g.alphaKeys = new GradientAlphaKey[9];
            g.colorKeys = null;
            g.alphaKeys = null;
            r += "kept:" + ColorKeys(g) + AlphaKeys(g) + ";";
            g.colorKeys = new GradientColorKey[8];
            r += "eight:" + g.colorKeys.Length + ";";

            Gradient a = new Gradient();
            Gradient b = new Gradient();
            r += "equal:" + a.Equals(b) + ":" + a.Equals(g) + ":" + a.Equals(null) + ";";
            b.alphaKeys = new[] { new GradientAlphaKey(0.5f, 0.0f), new GradientAlphaKey(1.0f, 1.0f) };
            r += "differs:" + a.Equals(b) + ";";
            return r;
        }

        public static string CurveCalls()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(1, 10), new Keyframe(0, 0), new Keyframe(float.NaN, 3), new Keyframe(2, float.PositiveInfinity));
            string r = "length:" + curve.length + ";";
            foreach (Keyframe key in curve.keys)
                r += "(" + F(key.time) + "," + F(key.value) + ")";
            r += ";at:" + F(curve.Evaluate(0)) + ":" + F(curve.Evaluate(1)) + ":" + F(curve.Evaluate(5)) + ";";
            AnimationCurve same = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 10));
            AnimationCurve empty = new AnimationCurve();
            r += "equal:" + curve.Equals(same) + ":" + curve.Equals(empty) + ";empty:" + empty.length + ":" + empty.keys.Length + ":" + F(empty.Evaluate(1)) + ";";
            return r;
        }

        // Blocks nobody disposes of go with their objects, from the finaliser thread.
        public static void DropBlocks()
        {
            for (int i = 0; i < 64; ++i)
            {
                new Gradient().colorKeys = new GradientColorKey[2];
                new AnimationCurve(new Keyframe(i, i));
                new RectOffset(i, i, i, i);
            }
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
