using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Experimental.Audio
{
    // A script's handle to a native queue of sample frames; the native side raises its events
    // on the thread that queued the frames.
    [StructLayout(LayoutKind.Sequential)]
    public class AudioSampleProvider : IDisposable
    {
        public delegate uint ConsumeSampleFramesNativeFunction(uint providerId, IntPtr interleavedSampleFrames, uint sampleFrameCount);
        public delegate void SampleFramesHandler(AudioSampleProvider provider, uint sampleFrameCount);

        public event SampleFramesHandler sampleFramesAvailable;
        public event SampleFramesHandler sampleFramesOverflow;

        internal AudioSampleProvider() {}

        ~AudioSampleProvider()
        {
            Dispose();
        }

        // 0 once disposed.
        public uint id { get; internal set; }

        // Unlinks the native queue once; a second call does nothing.
        public void Dispose()
        {
            if (id != 0)
            {
                InternalSetScriptingPtr(id, null);
                id = 0;
            }
            GC.SuppressFinalize(this);
        }

        internal void InvokeSampleFramesAvailable(int sampleFrameCount)
        {
            if (sampleFramesAvailable != null)
                sampleFramesAvailable(this, (uint)sampleFrameCount);
        }

        internal void InvokeSampleFramesOverflow(int droppedSampleFrameCount)
        {
            if (sampleFramesOverflow != null)
                sampleFramesOverflow(this, (uint)droppedSampleFrameCount);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void InternalSetScriptingPtr(uint providerId, AudioSampleProvider provider);
    }
}
