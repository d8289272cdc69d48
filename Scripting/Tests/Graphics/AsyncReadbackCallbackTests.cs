using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // A readback request as the manager passes it to callbacks: its record and version.
    [StructLayout(LayoutKind.Sequential)]
    public struct ReadbackPair
    {
        public IntPtr record;
        public uint version;
    }

    // The readback manager's side of a command buffer's readback command (scripts have no other
    // way to make requests), on a recording device whose readbacks finish at the next update.
    public static class Readbacks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseRecordingDevice(int updatesToFinish);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndRecordingDevice();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasManager();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RequestTexture(Texture texture, Action<ReadbackPair> callback, out ReadbackPair request);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCallback(ref ReadbackPair request, Action<ReadbackPair> callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Status(ref ReadbackPair request);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ByteAt(ref ReadbackPair request, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadDomain();
    }

    // Readback callbacks delivered by the player loop's "EarlyUpdate/UpdateAsyncReadbackManager".
    public class AsyncReadbackCallbacks
    {
        // An RGBA32 texture on the recording device (the host has no graphics device to ask).
        static Texture2D MakeTexture()
        {
            int linear = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int previous = Graphics.SetFormatUsages(linear, 1);
            try
            {
                return new Texture2D(4, 4, TextureFormat.RGBA32, false, true);
            }
            finally
            {
                Graphics.SetFormatUsages(linear, previous);
            }
        }

        static ReadbackPair Request(Texture texture, Action<ReadbackPair> callback)
        {
            ReadbackPair request;
            Readbacks.RequestTexture(texture, callback, out request);
            Assert.IsTrue(request.record != IntPtr.Zero, "the request was made");
            return request;
        }

        [Test]
        public void TheCallbackRunsInTheFrameTheRequestFinishesAndThePairGoesStaleInTheNext()
        {
            Assert.IsTrue(Readbacks.HasManager(), "the render settings class made the manager");
            Readbacks.UseRecordingDevice(1);
            try
            {
                var texture = MakeTexture();
                var heard = new List<string>();
                ReadbackPair request = Request(texture, r =>
                {
                    heard.Add(r.version + ":" + Readbacks.Status(ref r) + ":" + Readbacks.ByteAt(ref r, 7));
                });
                Assert.AreEqual(1, Readbacks.Status(ref request), "in progress");
                Assert.AreEqual(0, heard.Count);
                Engine.StepFrames(1);
                Assert.AreEqual(new[] { request.version + ":0:7" }, heard.ToArray(), "the finished request, readable in its callback");
                Assert.AreEqual(0, Readbacks.Status(ref request), "still readable after the callback");
                Engine.StepFrames(1);
                Assert.AreEqual(-1, Readbacks.Status(ref request), "recycled: the pair is stale");
                Assert.AreEqual(1, heard.Count, "one call");
                // Attached to a request that has finished: called at once.
                ReadbackPair late = Request(texture, null);
                Engine.StepFrames(1);
                Readbacks.SetCallback(ref late, r => heard.Add("late " + (r.version == late.version)));
                Assert.AreEqual("late True", heard[heard.Count - 1]);
                Assert.LogIsEmpty();
            }
            finally
            {
                Readbacks.EndRecordingDevice();
            }
        }

        [Test]
        public void AThrowingCallbackIsLoggedAndTheOthersStillRun()
        {
            Readbacks.UseRecordingDevice(1);
            try
            {
                var texture = MakeTexture();
                var heard = new List<int>();
                Request(texture, r => heard.Add(1));
                Request(texture, r => { throw new InvalidOperationException("readback handler failed"); });
                Request(texture, r => heard.Add(3));
                Engine.StepFrames(1);
                heard.Sort();
                Assert.AreEqual(new[] { 1, 3 }, heard.ToArray());
                Assert.LogContains("InvalidOperationException: readback handler failed");
            }
            finally
            {
                Readbacks.EndRecordingDevice();
            }
        }

        [Test]
        public void AfterTheDomainUnloadReleaseNoCallbackRunsAndEveryPairIsStale()
        {
            Readbacks.UseRecordingDevice(3);
            try
            {
                var texture = MakeTexture();
                int calls = 0;
                ReadbackPair request = Request(texture, r => calls++);
                Engine.StepFrames(1);
                Assert.AreEqual(1, Readbacks.Status(ref request), "still in progress");
                Readbacks.UnloadDomain();
                Assert.AreEqual(-1, Readbacks.Status(ref request));
                Engine.StepFrames(3);
                Assert.AreEqual(0, calls);
                Assert.LogIsEmpty();
            }
            finally
            {
                Readbacks.EndRecordingDevice();
            }
        }
    }
}
