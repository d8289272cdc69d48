using System;
using System.Runtime.InteropServices;

namespace KestuEngine.Playables
{
    // A playable as scripts hold it: only its handle. The typed playables of the modules wrap the
    // same handle and compare the same way.
    [StructLayout(LayoutKind.Sequential)]
    public struct Playable : IEquatable<Playable>
    {
        PlayableHandle m_Handle;

        static readonly Playable m_NullPlayable = new Playable(PlayableHandle.Null);

        public static Playable Null { get { return m_NullPlayable; } }

        public Playable(PlayableHandle handle) { m_Handle = handle; }

        public PlayableHandle GetHandle() { return m_Handle; }

        public bool Equals(Playable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutput : IEquatable<PlayableOutput>
    {
        PlayableOutputHandle m_Handle;

        static readonly PlayableOutput m_NullPlayableOutput = new PlayableOutput(PlayableOutputHandle.Null);

        public static PlayableOutput Null { get { return m_NullPlayableOutput; } }

        public PlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public bool Equals(PlayableOutput other) { return GetHandle() == other.GetHandle(); }
    }

    // The graph a playable belongs to, by handle and version; scripts pass it through, the
    // native graph operations read it.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
#pragma warning disable 0649
        internal IntPtr m_Handle;
        internal uint m_Version;
#pragma warning restore 0649
    }

    // What a behaviour learns of the frame it is called for, in the order the native graph fills
    // it (64 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct BehaviourFrameInfo
    {
#pragma warning disable 0649
        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal double m_EffectiveParentDelay;
        internal float m_EffectiveParentSpeed;
        internal float m_EffectiveSpeed;
        internal int m_Flags;
        internal PlayableOutputHandle m_Output;
#pragma warning restore 0649

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public double effectiveParentDelay { get { return m_EffectiveParentDelay; } }
        public float effectiveParentSpeed { get { return m_EffectiveParentSpeed; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        public PlayableOutput output { get { return new PlayableOutput(m_Output); } }
    }

    // The outputs a playable asset declares. Its instance fields belong to the modules that
    // create the outputs.
    public struct PlayableBinding
    {
        public static readonly PlayableBinding[] None = new PlayableBinding[0];
        public static readonly double DefaultDuration = double.PositiveInfinity;

        public delegate PlayableOutput CreateOutputMethod(PlayableGraph graph, string name);

        string m_StreamName;
        Object m_SourceObject;
        Type m_SourceBindingType;
        CreateOutputMethod m_CreateOutputMethod;

        public string streamName { get { return m_StreamName; } set { m_StreamName = value; } }
        public Object sourceObject { get { return m_SourceObject; } set { m_SourceObject = value; } }
        public Type outputTargetType { get { return m_SourceBindingType; } }

        // The modules describe their outputs through this and create them when the graph is built.
        internal static PlayableBinding CreateInternal(string name, Object sourceObject, Type sourceType, CreateOutputMethod createFunction)
        {
            PlayableBinding binding = new PlayableBinding();
            binding.m_StreamName = name;
            binding.m_SourceObject = sourceObject;
            binding.m_SourceBindingType = sourceType;
            binding.m_CreateOutputMethod = createFunction;
            return binding;
        }

        internal PlayableOutput CreateOutput(PlayableGraph graph)
        {
            return m_CreateOutputMethod == null ? PlayableOutput.Null : m_CreateOutputMethod(graph, m_StreamName);
        }
    }
}
