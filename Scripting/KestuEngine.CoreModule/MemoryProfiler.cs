using System;
using KestuEngine.Assertions;

namespace KestuEngine.Profiling.Memory.Experimental
{
    // What a script adds to a memory snapshot: free text, the platform's name and a screenshot.
    public class MetaData
    {
        public string content;
        public string platform;
        public Texture2D screenshot;
    }

    // The native memory profiler's callbacks: it asks for the metadata block of a snapshot and
    // reports the finished snapshot. Nothing in this interface sets either callback, so the
    // block is empty and the report goes nowhere unless a callback is installed.
    public static class MemoryProfiler
    {
        internal static Action<string, bool> m_SnapshotFinished;
        internal static Action<MetaData> m_MetadataCollect;

        // The callback runs for one snapshot: it is taken off first, so one that asks for another
        // snapshot and installs itself again is kept.
        static void FinalizeSnapshot(string path, bool result)
        {
            Action<string, bool> onSnapshotFinished = m_SnapshotFinished;
            if (onSnapshotFinished == null)
                return;
            m_SnapshotFinished = null;
            onSnapshotFinished(path, result);
        }

        // Little-endian 32-bit integers and UTF-16 text without terminators: content length,
        // content, platform length, platform, then with a screenshot its data length, data,
        // width and height, and last the screenshot's format code (0 without one).
        static byte[] PrepareMetadata()
        {
            if (m_MetadataCollect == null)
                return new byte[0];
            var data = new MetaData();
            m_MetadataCollect(data);
            if (data.content == null)
                data.content = "";
            if (data.platform == null)
                data.platform = "";

            int textBytes = 2 * (data.content.Length + data.platform.Length);
            byte[] screenshot = null;
            int size = textBytes + 12;
            if (data.screenshot != null)
            {
                screenshot = data.screenshot.GetRawTextureData();
                size = textBytes + screenshot.Length + 24;
            }

            var block = new byte[size];
            int offset = WriteString(data.content, block, 0);
            offset = WriteString(data.platform, block, offset);
            if (screenshot != null)
            {
                offset = WriteInt(screenshot.Length, block, offset);
                Array.Copy(screenshot, 0, block, offset, screenshot.Length);
                offset += screenshot.Length;
                offset = WriteInt(data.screenshot.width, block, offset);
                offset = WriteInt(data.screenshot.height, block, offset);
                offset = WriteInt((int)data.screenshot.format, block, offset);
            }
            else
            {
                offset = WriteInt(0, block, offset);
            }
            ScriptAssert.AreEqual(block.Length, offset);
            return block;
        }

        static int WriteInt(int value, byte[] block, int offset)
        {
            block[offset] = (byte)value;
            block[offset + 1] = (byte)(value >> 8);
            block[offset + 2] = (byte)(value >> 16);
            block[offset + 3] = (byte)(value >> 24);
            return offset + 4;
        }

        static int WriteString(string text, byte[] block, int offset)
        {
            offset = WriteInt(text.Length, block, offset);
            for (int i = 0; i < text.Length; ++i)
            {
                char unit = text[i];
                block[offset++] = (byte)unit;
                block[offset++] = (byte)(unit >> 8);
            }
            return offset;
        }
    }
}
