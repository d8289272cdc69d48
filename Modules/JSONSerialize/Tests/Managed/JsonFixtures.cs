// Objects that scripts turn into JSON text and back through JsonUtility.
using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Events;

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

    public enum Mood { Calm = 0, Wild = 7 }

    // One field of every kind a script class can hold, with the edge values of each.
    [Serializable]
    public class EveryKind
    {
        public byte u8 = 255; public sbyte i8 = -128; public short i16 = -32768; public ushort u16 = 65535;
        public int i32 = int.MinValue; public uint u32 = uint.MaxValue; public long i64 = long.MaxValue; public ulong u64 = ulong.MaxValue;
        public char letter = '\u00e9';
        public bool yes = true; public bool no;
        public float f = 0.1f; public float fNegZero = -0.0f; public float fNaN = float.NaN; public float fInf = float.PositiveInfinity;
        public float fNegInf = float.NegativeInfinity; public float fTiny = 1.4e-45f; public float fBig = float.MaxValue; public float fWhole = 100f;
        public double d = 1.0 / 3.0; public double dNaN = double.NaN; public double dBig = 1e300; public double dSmall = -1.5e-7; public double dInf = double.NegativeInfinity;
        public string text = "q\"b\\s/\t\n\r\b\f\u0001\u001f\u007f\u00e9\u20ac\ud83d\ude00";
        public string empty = ""; public string none = null;
        public Mood mood = Mood.Wild;
        public int[] ints = { 1, -2, 3 }; public int[] noInts = { }; public int[] nullInts = null;
        public float[] floats = { 0.5f, float.NaN, -0.0f, float.PositiveInfinity }; public double[] doubles = { 1e21, 1e-7 };
        public bool[] bools = { true, false }; public byte[] bytes = { 0, 200 }; public long[] longs = { long.MinValue }; public ulong[] ulongs = { ulong.MaxValue };
        public short[] shorts = { -1 }; public char[] chars = { 'a', '"' };
        public string[] strings = { "a", null, "\"q\"" }; public string[] noStrings = { };
        public Mood[] moods = { Mood.Calm, Mood.Wild };
        public List<int> list = new List<int> { 4, 5 }; public List<string> emptyList = new List<string>();
        public Inner inner = new Inner(); public Inner nullInner; public Point point = new Point { x = -1, y = 0.25f };
        public Inner[] inners = { new Inner { x = 9, label = "nine" }, null }; public Inner[] noInners = { };
        public List<Point> points = new List<Point> { new Point { x = 2, y = 1e-8f } }; public NoFields nothing = new NoFields();
        public Vector2 v2 = new Vector2(1, -2); public Vector3 v3 = new Vector3(0.1f, 0, 1e10f); public Vector4 v4 = new Vector4(1, 2, 3, 4);
        public Quaternion q = new Quaternion(0, 0, 0, 1); public Color c = new Color(1, 0.5f, 0, 1); public Color32 c32 = new Color32(1, 2, 3, 255);
        public Rect rect = new Rect(1, 2, 3, 4); public Bounds bounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
        public Matrix4x4 m = new Matrix4x4(new Vector4(1, 0, 0, 0), new Vector4(0, 1, 0, 0), new Vector4(0, 0, 1, 0), new Vector4(5, 6, 7, 1)); public LayerMask mask = 5;
        public Vector3[] v3s = { new Vector3(1, 2, 3) }; public Color32[] c32s = { new Color32(9, 8, 7, 6) }; public Color[] colors = { };
        public AnimationCurve curve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(1, 0.5f));
        public Gradient gradient = new Gradient(); public RectOffset offset = new RectOffset(1, 2, 3, 4);
        public AnimationCurve nullCurve;
        public Fixed4 fixedBuffer;
        public Transform transform; public KestuEngine.Object[] objects = { null };
        [SerializeField] private int hidden = 11;
        public int Hidden { get { return hidden; } }
        [NonSerialized] public int skipped = 12;
    }

    [Serializable] public class EventHolder { public int before = 1; public KestuEvent onEvent = new KestuEvent(); public KestuEvent<int> onInt = new KestuEvent<int>(); public int after = 2; }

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
        // Persistent listeners are private to the events: a text puts them there, as saved content does.
        public static EventHolder EventWithListeners()
        {
            EventHolder holder = new EventHolder();
            JsonUtility.FromJsonOverwrite("{\"onEvent\":{\"m_PersistentGroup\":{\"m_Entries\":[{\"m_MethodName\":\"Go\",\"m_Mode\":3," +
                "\"m_Arguments\":{\"m_IntArgument\":7,\"m_FloatArgument\":0.5,\"m_StringArgument\":\"s\\n\",\"m_BoolArgument\":true},\"m_CallState\":2}," +
                "{\"m_MethodName\":\"Stop\"}]}},\"onInt\":{\"m_PersistentGroup\":{\"m_Entries\":[{\"m_MethodName\":\"Set\"}]}}}", holder);
            return holder;
        }
        public static Nest FilledNest() { Nest n = new Nest(); FillNest(n); return n; }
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
