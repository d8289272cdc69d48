// Classes for the field-serialization plan tests.
#pragma warning disable 0169, 0414, 0649
using System;
using System.Collections.Generic;
using KestuEngine;

namespace KestuTests.Plans
{
    public enum ByteEnum : byte { A }
    public enum LongEnum : long { A }
    public interface IThing {}

    public class BasePart : MonoBehaviour
    {
        public int baseValue;
        private int basePrivate;
    }

    [SerializePrivateVariables]
    public class Selection : BasePart
    {
        public int a;
        private int hidden;
        [SerializeField] private int b;
        public static int s;
        public readonly int r = 0;
        public const int c = 1;
        [NonSerialized] public int n;
        public Action d;
        public Dictionary<int, int> dict;
        public IThing thing;
        public List<List<int>> lol;
        public int[][] jagged;
        public ByteEnum e;
        public List<int> list;
        public float[] floats;
        public Selection self;
    }

    public class PrivateOnly : MonoBehaviour
    {
        private int hidden;
        [SerializeField] private int shown;
    }

    public class WithLongEnum : MonoBehaviour
    {
        public LongEnum e;
    }

    [Serializable] public class Ping { public Pong pong; }
    [Serializable] public class Pong { public Ping ping; }
    public class Cycle : MonoBehaviour { public Ping start; }

    [Serializable] public class Leaf { public int value; }
    [Serializable] public struct DeepStruct { public int value; public Leaf leaf; }
    [Serializable] public class L7 { public DeepStruct s; }
    [Serializable] public class L6 { public L7 next; }
    [Serializable] public class L5 { public L6 next; }
    [Serializable] public class L4 { public L5 next; }
    [Serializable] public class L3 { public L4 next; }
    [Serializable] public class L2 { public L3 next; }
    [Serializable] public class L1 { public L2 next; }
    [Serializable] public class L0 { public L1 next; }
    public class StructAtDepth8 : MonoBehaviour { public L0 next; }

    [Serializable] public unsafe struct Buffer { public fixed int buf[4]; public int after; }
    public class HoldsBuffer : MonoBehaviour { public Buffer buffer; }

    [Serializable]
    public class Receiver : ISerializationCallbackReceiver
    {
        public int value;
        public static int after;
        public static int TakeAfter() { int value = after; after = 0; return value; }
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { after++; }
    }
    public class HoldsReceivers : MonoBehaviour, ISerializationCallbackReceiver
    {
        public Receiver one;
        public List<Receiver> many;
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { Receiver.after += 100; }
    }

    public class ThirtyFields : MonoBehaviour
    {
        public int f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
        public float g0, g1, g2, g3, g4, g5, g6, g7, g8, g9;
        public string h0, h1, h2, h3, h4, h5, h6, h7, h8, h9;
    }
}
