// Objects that scripts turn into JSON text and back through JsonUtility.
using System;
using System.Collections.Generic;
using KestuEngine;

namespace KestuTests.Json
{
    [Serializable] public class Basic { public int a = 1; public bool b = true; public string s = null; public float[] f = { 0.5f }; }
    [Serializable] public class BasicPlus : Basic { public int extra = 4; }
    [Serializable] public class NoFields { public static int counter; }
    [Serializable] public class Inner { public int x = 3; public string label = "in"; }
    [Serializable] public struct Point { public int x; public float y; }
    [Serializable]
    public unsafe struct Fixed4
    {
        public fixed int four[4];
        public int Get(int i) { fixed (int* p = four) { return p[i]; } }
    }
    [Serializable] public class Mixed { public byte small = 7; public bool flag; public Fixed4 buffer; }

    [Serializable]
    public class Record : ISerializationCallbackReceiver
    {
        public Inner inner;
        public List<Point> points = new List<Point>();
        public Inner[] inners;
        public Vector3 position;
        public long big;
        public double ratio;
        public float tiny;
        public string[] names;
        [SerializeField] private int hidden = 5;
        [NonSerialized] public int beforeCount;
        [NonSerialized] public int afterCount;

        public int Hidden { get { return hidden; } set { hidden = value; } }
        public void OnBeforeSerialize() { beforeCount++; }
        public void OnAfterDeserialize() { afterCount++; }
    }

    [Serializable] public class References { public Transform transform; public KestuEngine.Object any; public Transform[] many; }

    [Serializable] public class Nest { public Inner inner; public Point point; public Inner[] inners; public List<Inner> list; }

    [Serializable] public class Curved { public AnimationCurve curve; public Gradient gradient; public RectOffset offset; public Color tint; public Vector2 at; public int n = 1; }

    [Serializable] public class Styled { public GUIStyle style; public GUIStyle[] styles; public int after = 2; }

    public static class JsonCalls
    {
        static System.Reflection.FieldInfo NormalField()
        {
            return typeof(GUIStyle).GetField("m_Normal", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        }
        // Gives the style a borrowed state wrapper, which reading a style drops.
        public static void GiveStyleState(GUIStyle style)
        {
            NormalField().SetValue(style, System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyleState)));
        }
        public static bool HasStyleState(GUIStyle style) { return NormalField().GetValue(style) != null; }
        public static string ToJson(object obj, bool pretty) { return JsonUtility.ToJson(obj, pretty); }
        public static string ToJsonInternalOfNull()
        {
            try { typeof(JsonUtility).GetMethod("ToJsonInternal", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static).Invoke(null, new object[] { null, false }); }
            catch (System.Reflection.TargetInvocationException e) { ArgumentNullException inner = e.InnerException as ArgumentNullException; return inner != null ? inner.ParamName : e.InnerException.GetType().Name; }
            return "no exception";
        }
        public static Basic FromJsonBasic(string json) { return JsonUtility.FromJson<Basic>(json); }
        public static Nest FromJsonNest(string json) { return JsonUtility.FromJson<Nest>(json); }
        public static object FromJsonOverwrite(string json, object target) { JsonUtility.FromJsonOverwrite(json, target); return target; }
        // "Type: message" of the exception FromJson raises, or null.
        public static string FromJsonError(string json)
        {
            try { JsonUtility.FromJson<Basic>(json); return null; }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
        }
        public static string RoundTrip(Record record, Record into)
        {
            string text = JsonUtility.ToJson(record);
            JsonUtility.FromJsonOverwrite(text, into);
            return text;
        }
        public static Record NewRecord()
        {
            Record r = new Record();
            r.points.Add(new Point { x = 1, y = 0.1f });
            r.points.Add(new Point { x = -2, y = 3.3e-9f });
            r.inners = new Inner[] { new Inner { x = 9, label = "nine" }, null };
            r.position = new Vector3(1.5f, -0.1f, 1e10f);
            r.big = long.MinValue;
            r.ratio = 1.0 / 3.0;
            r.tiny = 1.17549435e-38f;
            r.names = new string[] { "é", null, "q\"uote" };
            r.Hidden = 42;
            return r;
        }
        public static string Describe(Record r)
        {
            string text = (r.inner == null ? "null" : r.inner.x + r.inner.label) + "|";
            foreach (Point p in r.points) text += p.x + ":" + p.y.ToString("R") + ",";
            text += "|" + (r.inners == null ? "null" : r.inners.Length.ToString());
            if (r.inners != null) foreach (Inner i in r.inners) text += "," + (i == null ? "null" : i.x + i.label);
            text += "|" + r.position.x.ToString("R") + "," + r.position.y.ToString("R") + "," + r.position.z.ToString("R");
            text += "|" + r.big + "|" + r.ratio.ToString("R") + "|" + r.tiny.ToString("R") + "|";
            if (r.names != null) foreach (string n in r.names) text += (n == null ? "null" : "[" + n + "]");
            return text + "|" + r.Hidden + "|" + r.beforeCount + "/" + r.afterCount;
        }
        static string DescribeInners(IList<Inner> inners)
        {
            if (inners == null) return "null";
            string text = inners.Count.ToString();
            foreach (Inner i in inners) text += "," + (i == null ? "null" : i.x + i.label);
            return text;
        }
        public static string DescribeNest(Nest n)
        {
            return (n.inner == null ? "null" : n.inner.x + n.inner.label) + "|" + n.point.x + ":" + n.point.y.ToString("R") + "|" +
                DescribeInners(n.inners) + "|" + DescribeInners(n.list);
        }
        public static void FillNest(Nest n)
        {
            n.inner = new Inner { x = 5, label = "five" };
            n.point = new Point { x = 1, y = 2.5f };
            n.inners = new Inner[] { new Inner { x = 6, label = "six" }, null };
            n.list = new List<Inner> { new Inner { x = 8, label = "eight" } };
        }
        public static string DescribeBasic(Basic b)
        {
            string text = b.a + "," + b.b + "," + (b.s == null ? "null" : "[" + b.s + "]") + ",";
            text += b.f == null ? "null" : b.f.Length.ToString();
            if (b.f != null) foreach (float v in b.f) text += ";" + v.ToString("R");
            return text;
        }
        public static string DescribeMixed(Mixed m)
        {
            return m.small + "," + m.flag + "," + m.buffer.Get(0) + "," + m.buffer.Get(1) + "," + m.buffer.Get(2) + "," + m.buffer.Get(3);
        }
    }
}
