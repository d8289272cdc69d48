using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTest
{
    // The native side of a culling group as a script-side owner sets it up (scripts have no
    // members for it): made and registered for its wrapper, spheres from a pinned array, the
    // distances, the reference point and the target camera; and a camera's own cull.
    public static class CullingGroups
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Make(CullingGroup group);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetSpheres(CullingGroup group, Vector4[] spheres, int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetDistances(CullingGroup group, float[] distances);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetReferencePoint(CullingGroup group, ref Vector3 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTargetCamera(CullingGroup group, Camera camera);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RegisteredCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Cull(Camera camera);
    }

    // Culling groups through a camera's real cull: the sphere states reach onStateChanged through
    // SendEvents as (index, previous, current) bytes, newly visible spheres first; Dispose and
    // the finaliser free the native group.
    public class CullingGroupsManaged
    {
        const string kFinalizerText = "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.";

        static int Byte(bool visible, int band)
        {
            return (visible ? 0x80 : 0) | band;
        }

        static string Describe(CullingGroupEvent e)
        {
            return e.index + ":" + Byte(e.wasVisible, e.previousDistance).ToString("X2") + ">" + Byte(e.isVisible, e.currentDistance).ToString("X2");
        }

        // At the origin looking along +z (60 degrees, near 0.3, far 1000).
        static Camera MakeCamera()
        {
            return new GameObject("Eye").AddComponent<Camera>();
        }

        static CullingGroup MakeGroup(Camera camera, Vector4[] spheres, float[] distances, List<string> heard)
        {
            var group = new CullingGroup();
            CullingGroups.Make(group);
            Assert.IsTrue(CullingGroups.SetSpheres(group, spheres, spheres.Length));
            Assert.IsTrue(CullingGroups.SetDistances(group, distances));
            CullingGroups.SetTargetCamera(group, camera);
            group.onStateChanged = e => heard.Add(Describe(e));
            return group;
        }

        static void MoveReferencePoint(CullingGroup group, float z)
        {
            Vector3 point = new Vector3(0f, 0f, z);
            CullingGroups.SetReferencePoint(group, ref point);
        }

        // Four spheres on the view axis (one behind the camera), bands at 5 and 10 from the
        // reference point; a sphere beyond the last band is never visible.
        [Test]
        public void EventsFollowTheReferencePointAcrossTheBands()
        {
            Camera camera = MakeCamera();
            var heard = new List<string>();
            var spheres = new[] { new Vector4(0f, 0f, 20f, 1f), new Vector4(0f, 0f, 27f, 1f), new Vector4(0f, 0f, 34f, 1f), new Vector4(0f, 0f, -20f, 1f) };
            int before = CullingGroups.RegisteredCount();
            CullingGroup group = MakeGroup(camera, spheres, new[] { 5f, 10f }, heard);
            Assert.AreEqual(before + 1, CullingGroups.RegisteredCount());
            MoveReferencePoint(group, 20f);

            CullingGroups.Cull(camera);
            Assert.AreEqual(new[] { "0:00>80", "1:00>81", "2:00>02", "3:00>02" }, heard.ToArray());

            heard.Clear();
            MoveReferencePoint(group, 34f);
            CullingGroups.Cull(camera);
            Assert.AreEqual(new[] { "2:02>80", "0:80>02" }, heard.ToArray(), "the newly visible sphere first");

            heard.Clear();
            CullingGroups.Cull(camera);
            Assert.AreEqual(0, heard.Count, "nothing changed");

            group.Dispose();
            Assert.AreEqual(before, CullingGroups.RegisteredCount());
            Assert.AreEqual(IntPtr.Zero, group.m_Ptr);
            CullingGroups.Cull(camera);
            Assert.AreEqual(0, heard.Count, "a disposed group hears nothing");
            ArgumentNullException error = Assert.Throws<ArgumentNullException>(() => MoveReferencePoint(group, 0f));
            Assert.AreEqual("_kestu_self", error.ParamName);
            group.Dispose();
            Assert.LogIsEmpty();
        }

        // A throwing handler is logged and the other groups still hear their changes.
        [Test]
        public void AThrowingHandlerDoesNotStopTheOtherGroups()
        {
            Camera camera = MakeCamera();
            var heard = new List<string>();
            var spheres = new[] { new Vector4(0f, 0f, 20f, 1f) };
            CullingGroup throwing = MakeGroup(camera, spheres, new float[0], heard);
            throwing.onStateChanged = e => { throw new InvalidOperationException("handler failed"); };
            CullingGroup listening = MakeGroup(camera, spheres, new float[0], heard);
            try
            {
                CullingGroups.Cull(camera);
                Assert.AreEqual(new[] { "0:00>80" }, heard.ToArray());
                Assert.LogContains("InvalidOperationException: handler failed");
            }
            finally
            {
                throwing.Dispose();
                listening.Dispose();
            }
        }

        // A handler that disposes of its own group and of a group still waiting for its events:
        // the rest of the pass skips both.
        [Test]
        public void AHandlerMayDisposeOfGroupsDuringThePass()
        {
            Camera camera = MakeCamera();
            var heard = new List<string>();
            var spheres = new[] { new Vector4(0f, 0f, 20f, 1f), new Vector4(0f, 0f, 22f, 1f) };
            int before = CullingGroups.RegisteredCount();
            CullingGroup first = MakeGroup(camera, spheres, new float[0], heard);
            CullingGroup second = MakeGroup(camera, spheres, new float[0], heard);
            CullingGroup third = MakeGroup(camera, spheres, new float[0], heard);
            first.onStateChanged = e =>
            {
                heard.Add("first " + Describe(e));
                first.Dispose();
                second.Dispose();
            };
            CullingGroups.Cull(camera);
            Assert.AreEqual(new[] { "first 0:00>80", "first 1:00>80", "0:00>80", "1:00>80" }, heard.ToArray(), "the third group still hears");
            Assert.AreEqual(before + 1, CullingGroups.RegisteredCount());
            third.Dispose();
            Assert.LogIsEmpty();
        }

        // More distances than the state byte's seven band bits hold are refused.
        [Test]
        public void MoreThan127DistancesAreRefused()
        {
            var group = new CullingGroup();
            CullingGroups.Make(group);
            try
            {
                Assert.IsTrue(CullingGroups.SetDistances(group, new float[127]));
                Assert.IsFalse(CullingGroups.SetDistances(group, new float[128]));
                Assert.LogContains("CullingGroup.SetBoundingDistances: at most 127 distances are allowed (given 128)");
                Assert.IsFalse(CullingGroups.SetSpheres(group, new Vector4[2], 3));
                Assert.LogContains("CullingGroup.SetBoundingSpheres: count 3 is outside the array's 2 spheres");
            }
            finally
            {
                group.Dispose();
            }
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void DropGroups(int count)
        {
            var heard = new List<string>();
            for (int i = 0; i < count; ++i)
                MakeGroup(null, new[] { new Vector4(0f, 0f, 0f, 1f) }, new float[0], heard);
        }

        static int CountFinalizerReports()
        {
            int reports = 0;
            foreach (LogEntry entry in Log.Drain())
            {
                if (entry.message == kFinalizerText)
                    ++reports;
                else
                    Assert.Fail("unexpected log entry \"" + entry.message + "\"");
            }
            return reports;
        }

        // Groups nobody disposed of are reported by their finalisers, and freed through the main
        // thread's frame.
        [Test]
        public void AGroupLeftToTheCollectorIsReportedAndFreed()
        {
            int before = CullingGroups.RegisteredCount();
            DropGroups(8);
            Assert.AreEqual(before + 8, CullingGroups.RegisteredCount());
            int reported = 0;
            for (int attempt = 0; attempt < 10 && reported < 8; ++attempt)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                Engine.StepFrames(1);
                reported += CountFinalizerReports();
            }
            Assert.AreEqual(8, reported);
            Assert.AreEqual(before, CullingGroups.RegisteredCount());
        }
    }
}
