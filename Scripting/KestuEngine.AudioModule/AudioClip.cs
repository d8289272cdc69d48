using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // An audio asset: its values come from the clip's serialized description.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AudioClip : Object
    {
        // Callbacks of clips whose samples a script produces; the engine calls the two methods
        // below for them.
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        internal event PCMReaderCallback m_PCMReaderCallback = null;
        internal event PCMSetPositionCallback m_PCMSetPositionCallback = null;

        private AudioClip() {}

        internal void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        internal void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }

        // Seconds.
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Sample frames: length times frequency, rounded.
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Hz.
        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool ambisonic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
