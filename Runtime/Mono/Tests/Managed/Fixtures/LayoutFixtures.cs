// Classes whose fields the positional layout and type-tree tests move.
#pragma warning disable 0169, 0414, 0649
using System;
using System.Collections.Generic;
using System.Text;
using KestuEngine;

namespace KestuTests.Layout
{
    public enum Small : byte { A, B, C }

    [Serializable] public class Item { public int id; public string label; }
    [Serializable] public struct Pair { public short a; public int b; }
    [Serializable] public unsafe struct Shorts { public fixed short values[3]; }
    [Serializable] public unsafe struct Ints { public fixed int values[4]; }

    // The padding and count forms, as laid out by hand in the tests.
    public class Padding : MonoBehaviour
    {
        public bool flag;
        public int number;
        public short shortValue;
        public bool[] bools;
        public int[] nullInts;
        public List<int> nullList;
        public List<int> list;
        public Shorts shorts;
        public char letter;

        public void Fill()
        {
            flag = true;
            number = 0x01020304;
            shortValue = -2;
            bools = new bool[] { true, false, true, true, false };
            nullInts = null;
            nullList = null;
            list = new List<int>(8);
            list.Add(7); list.Add(8); list.Add(9);
            unsafe { fixed (short* at = shorts.values) { at[0] = 1; at[1] = 2; at[2] = 3; } }
            letter = 'Z';
        }
    }

    // Reading into existing arrays, fixed buffers, strings and references.
    public class Reading : MonoBehaviour
    {
        public int[] same;
        public int[] other;
        public int[] wasNull;
        public Ints ints;
        public string text;
        public KestuEngine.Object target;
        public List<Item> items;

        public static object lastSame;
        public static object lastOther;
        public static object firstItem;

        public void Prepare()
        {
            same = new int[] { 0, 0 };
            other = new int[] { 0, 0, 0 };
            wasNull = null;
            unsafe { fixed (int* at = ints.values) { at[0] = -1; at[1] = -1; at[2] = -1; at[3] = -1; } }
            items = new List<Item>();
            items.Add(new Item());
            lastSame = same;
            lastOther = other;
            firstItem = items[0];
        }

        public string Describe()
        {
            var s = new StringBuilder();
            s.Append("same=").Append(string.Join(",", same)).Append(ReferenceEquals(same, lastSame) ? " kept" : " new");
            s.Append(" other=").Append(string.Join(",", other)).Append(ReferenceEquals(other, lastOther) ? " kept" : " new");
            s.Append(" wasNull=").Append(wasNull == null ? "null" : wasNull.Length.ToString());
            unsafe { fixed (int* at = ints.values) s.Append(" ints=").Append(at[0]).Append(",").Append(at[1]).Append(",").Append(at[2]).Append(",").Append(at[3]); }
            s.Append(" text=").Append(text).Append("|").Append(text == null ? -1 : text.Length);
            s.Append(" target=").Append(ReferenceEquals(target, null) ? "null" : "set");
            s.Append(" items=").Append(items.Count);
            if (items.Count > 0)
                s.Append(ReferenceEquals(items[0], firstItem) ? " kept " : " new ").Append(items[0].id).Append(items[0].label);
            return s.ToString();
        }
    }

    // One field of most kinds, filled with distinct values; Same compares two instances.
    public class AllKinds : MonoBehaviour
    {
        public bool flag;
        public byte b;
        public sbyte sb;
        public short s;
        public ushort us;
        public char c;
        public int i;
        public uint ui;
        public long l;
        public ulong ul;
        public float f;
        public double d;
        public string text;
        public Vector3 position;
        public Small small;
        public int[] ints;
        public bool[] bools;
        public double[] doubles;
        public string[] texts;
        public List<int> intList;
        public List<string> textList;
        public Vector3[] positions;
        public Item item;
        public Pair pair;
        public Item[] items;
        public List<Pair> pairs;
        public KestuEngine.Object target;
        public KestuEngine.Object[] targets;
        public RectOffset margin;

        public void Fill(KestuEngine.Object reference)
        {
            flag = true; b = 200; sb = -100; s = -30000; us = 60000; c = 'q'; i = -123456; ui = 4000000000;
            l = -9000000000000; ul = 18000000000000000000; f = 1.5f; d = -2.25; text = "héllo";
            position = new Vector3(1, 2, 3); small = Small.C;
            ints = new int[] { 1, 2, 3 }; bools = new bool[] { true, false }; doubles = new double[] { 0.5 };
            texts = new string[] { "a", null, "ccc" };
            intList = new List<int> { 4, 5 }; textList = new List<string> { "x" };
            positions = new Vector3[] { new Vector3(4, 5, 6) };
            item = new Item { id = 9, label = "nine" };
            pair = new Pair { a = 7, b = 70 };
            items = new Item[] { new Item { id = 1, label = "one" }, null };
            pairs = new List<Pair> { new Pair { a = 1, b = 2 }, new Pair { a = 3, b = 4 } };
            target = reference;
            targets = new KestuEngine.Object[] { null, reference };
        }

        static string Join<T>(IEnumerable<T> values) { return values == null ? "null" : string.Join(",", values); }

        public string Text()
        {
            var s1 = new StringBuilder();
            s1.Append(flag).Append(b).Append(sb).Append(s).Append(us).Append(c).Append(i).Append(ui).Append(l).Append(ul).Append(f).Append(d).Append(text);
            s1.Append(position.x).Append(position.y).Append(position.z).Append(small);
            s1.Append("|").Append(Join(ints)).Append("|").Append(Join(bools)).Append("|").Append(Join(doubles)).Append("|").Append(Join(texts));
            s1.Append("|").Append(Join(intList)).Append("|").Append(Join(textList)).Append("|").Append(positions == null ? "null" : positions.Length.ToString());
            if (positions != null) foreach (var p in positions) s1.Append(p.x).Append(p.y).Append(p.z);
            s1.Append("|").Append(item == null ? "null" : item.id + item.label).Append("|").Append(pair.a).Append(pair.b);
            s1.Append("|");
            if (items != null) foreach (var it in items) s1.Append(it == null ? "null" : it.id + it.label).Append(";");
            s1.Append("|");
            if (pairs != null) foreach (var p in pairs) s1.Append(p.a).Append(p.b).Append(";");
            s1.Append("|").Append(ReferenceEquals(target, null) ? "null" : "ref");
            s1.Append("|");
            if (targets != null) foreach (var t in targets) s1.Append(ReferenceEquals(t, null) ? "null" : "ref").Append(";");
            return s1.ToString();
        }
    }

    [Serializable]
    public class Counted : ISerializationCallbackReceiver
    {
        public int value;
        public static int before;
        public static int after;
        public void OnBeforeSerialize() { before++; }
        public void OnAfterDeserialize() { after++; }
    }

    public class Callbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public Counted one;
        public Counted[] many;
        public void OnBeforeSerialize() { Counted.before += 100; }
        public void OnAfterDeserialize() { Counted.after += 100; }
        public bool HasMany() { return many != null; }
        public static int Take() { int value = Counted.before * 1000 + Counted.after; Counted.before = 0; Counted.after = 0; return value; }
    }

    // Declared by the type-tree builder.
    public class Declared : MonoBehaviour
    {
        public bool flag;
        public char letter;
        public Vector3 position;
        public short[] shorts;
        public Ints buffer;
        public new Transform transform;
        public Transform[] transforms;
        public List<Item> items;
        public Item single;
        public string text;
    }
}

namespace KestuTests.Layout
{
    // An earlier form of Shape: its data is read into Shape by stored type tree.
    public class OldShape : MonoBehaviour
    {
        public int formerName = 11;
        public short number = 12;
        public Vector3 position = new Vector3(1, 2, 3);
        public string text = "old";
        public int[] storedEmpty = new int[0];
        public int dropped = 99;
        public Item[] items = new Item[] { new Item { id = 5, label = "five" } };
    }

    public class Shape : MonoBehaviour
    {
        public int renamed;
        public int number;
        public Vector3 position;
        public int kept = 5;
        public string text;
        public int[] storedEmpty;
        public int[] absentArray;
        public List<int> absentList;
        public Item[] items;
        public Item absentItem;

        public string Text()
        {
            return renamed + " " + number + " " + position.x + position.y + position.z + " " + kept + " " + text + " " +
                (storedEmpty == null ? "null" : storedEmpty.Length.ToString()) + " " + (absentArray == null ? "null" : "set") + " " +
                (absentList == null ? "null" : absentList.Count.ToString()) + " " + (items == null ? "null" : items.Length + ":" + items[0].id + items[0].label) +
                " " + (absentItem == null ? "null" : "made");
        }
    }
}
