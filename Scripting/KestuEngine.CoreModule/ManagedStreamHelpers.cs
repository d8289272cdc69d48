using System;
using System.IO;

namespace KestuEngine
{
    // The engine reads a stream that a script handed it through these; each writes its result at
    // the address the engine passes.
    internal static class ManagedStreamHelpers
    {
        internal static void ValidateLoadFromStream(Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("ManagedStream object must be non-null", "stream");
            if (!stream.CanRead)
                throw new ArgumentException("ManagedStream object must be readable (stream.CanRead must return true)", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("ManagedStream object must be seekable (stream.CanSeek must return true)", "stream");
        }

        internal static unsafe void ManagedStreamRead(byte[] buffer, int offset, int count, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(int*)returnValueAddress = stream.Read(buffer, offset, count);
        }

        internal static unsafe void ManagedStreamSeek(long offset, uint origin, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Seek(offset, (SeekOrigin)origin);
        }

        internal static unsafe void ManagedStreamLength(Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Length;
        }
    }
}
