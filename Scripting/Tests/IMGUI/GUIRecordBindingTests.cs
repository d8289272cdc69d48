using System;
using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // The native records behind Event, GUIStyle and GUIStyleState as scripts reach them: their
    // fresh values, the state and offset addresses a style hands out, refused indexes and
    // sources, a record-less receiver, and the mouse capture of GrabMouseControl.
    public class GUIRecordBindings
    {
        const BindingFlags kPrivate = BindingFlags.Instance | BindingFlags.NonPublic;

        static object Call(object target, string method, params object[] arguments)
        {
            try
            {
                return target.GetType().GetMethod(method, kPrivate).Invoke(target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        [Test]
        public void ANewStateHasOpaqueBlackText()
        {
            var state = new GUIStyleState();
            Assert.AreEqual(new Color(0, 0, 0, 1), state.textColor);
        }

        [Test]
        public void AStyleHandsOutEightDistinctStatesAndFourOffsetsInsideItsRecord()
        {
            var style = new GUIStyle();
            long record = style.m_Ptr.ToInt64();
            var seen = new System.Collections.Generic.HashSet<long>();
            for (int i = 0; i < 8; ++i)
            {
                long state = ((IntPtr)Call(style, "GetStyleStatePtr", i)).ToInt64();
                Assert.IsTrue(state > record && state < record + 1024, "state " + i + " lies inside the style");
                Assert.IsTrue(seen.Add(state), "state " + i + " is its own");
            }
            for (int i = 0; i < 4; ++i)
            {
                long offset = ((IntPtr)Call(style, "GetRectOffsetPtr", i)).ToInt64();
                Assert.IsTrue(offset > record && offset < record + 1024, "offset " + i + " lies inside the style");
                Assert.IsTrue(seen.Add(offset), "offset " + i + " is its own");
            }
            // The state written through the hover address is the style's hover state.
            style.hover.textColor = new Color(0.25f, 0.5f, 0.75f, 1f);
            var copy = new GUIStyle(style);
            Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1f), copy.hover.textColor);
            Assert.AreEqual(new Color(0, 0, 0, 1), copy.normal.textColor);
        }

        [Test]
        public void IndexesOutsideTheStyleAndANullSourceAreRefusedAndLogged()
        {
            var style = new GUIStyle();
            var cases = new[] {new object[] {"GetStyleStatePtr", -1, "GUIStyle has no state -1"}, new object[] {"GetStyleStatePtr", 8, "GUIStyle has no state 8"},
                new object[] {"GetRectOffsetPtr", -1, "GUIStyle has no rect offset -1"}, new object[] {"GetRectOffsetPtr", 4, "GUIStyle has no rect offset 4"}};
            foreach (object[] c in cases)
            {
                Assert.AreEqual(IntPtr.Zero, Call(style, (string)c[0], c[1]), c[0] + " " + c[1]);
                Assert.LogContains((string)c[2]);
            }
            style.margin = new RectOffset(1, 2, 3, 4);
            Call(style, "AssignRectOffset", 1, IntPtr.Zero);
            Assert.LogContains("GUIStyle has no rect offset 1");
            Call(style, "AssignRectOffset", 4, typeof(RectOffset).GetField("m_Ptr", kPrivate).GetValue(style.margin));
            Assert.LogContains("GUIStyle has no rect offset 4");
            Assert.AreEqual(new[] {1, 2, 3, 4}, new[] {style.margin.left, style.margin.right, style.margin.top, style.margin.bottom});
        }

        [Test]
        public void ARecordlessReceiverRaisesArgumentNullForTheSelf()
        {
            var style = new GUIStyle();
            var state = new GUIStyleState();
            var e = new Event();
            IntPtr[] kept = {style.m_Ptr, state.m_Ptr, e.m_Ptr};
            style.m_Ptr = state.m_Ptr = e.m_Ptr = IntPtr.Zero;
            try
            {
                var calls = new Action[] {() => style.name = "x", () => { var unused = style.wordWrap; }, () => state.textColor = Color.red,
                    () => { var unused = e.rawType; }, () => e.Use()};
                for (int i = 0; i < calls.Length; ++i)
                    Assert.AreEqual("_kestu_self", Assert.Throws<ArgumentNullException>(calls[i], "call " + i).ParamName, "call " + i);
            }
            finally
            {
                style.m_Ptr = kept[0];
                state.m_Ptr = kept[1];
                e.m_Ptr = kept[2];
            }
        }

        [Test]
        public void UsingAnEventMakesItUsed()
        {
            var e = new Event();
            e.Use();
            Assert.AreEqual(12, (int)e.rawType);
        }

        [Test]
        public void GrabbingControlZeroReleasesTheCaptureAsReleaseDoes()
        {
            int takes = 0, removes = 0;
            GUIUtility.takeCapture = () => ++takes;
            GUIUtility.releaseCapture = () => ++removes;
            try
            {
                GUI.GrabMouseControl(7);
                Assert.IsTrue(GUI.HasMouseControl(7));
                Assert.AreEqual(new[] {1, 0}, new[] {takes, removes});
                GUI.GrabMouseControl(0);
                Assert.AreEqual(0, GUIUtility.hotControl);
                Assert.AreEqual(new[] {1, 1}, new[] {takes, removes});
                GUI.GrabMouseControl(7);
                GUI.ReleaseMouseControl();
                Assert.AreEqual(0, GUIUtility.hotControl);
                Assert.AreEqual(new[] {2, 2}, new[] {takes, removes});
            }
            finally
            {
                GUIUtility.takeCapture = null;
                GUIUtility.releaseCapture = null;
            }
        }

        static void Release(Type type, string method, IntPtr handle)
        {
            try
            {
                type.GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { handle });
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        // Released handles and addresses never handed out free nothing: a second release of an
        // event or a style, a release at an address inside a record, and the clean-up of a state
        // that lives inside its style leave every live record as it was.
        [Test]
        public void ReleasesOfHandlesThatAreNotLiveFreeNothing()
        {
            var evt = new Event();
            IntPtr eventRecord = evt.m_Ptr;
            evt.m_Ptr = IntPtr.Zero;
            Release(typeof(Event), "Internal_Destroy", eventRecord);
            Release(typeof(Event), "Internal_Destroy", eventRecord);

            var style = new GUIStyle();
            IntPtr styleRecord = style.m_Ptr;
            style.m_Ptr = IntPtr.Zero;
            Release(typeof(GUIStyle), "Internal_Destroy", styleRecord);
            Release(typeof(GUIStyle), "Internal_Destroy", styleRecord);

            var kept = new GUIStyle();
            kept.name = "Kept";
            Release(typeof(GUIStyle), "Internal_Destroy", new IntPtr(kept.m_Ptr.ToInt64() + 8));
            GUIStyleState inside = kept.normal;
            inside.textColor = new Color(0.25f, 0.5f, 0.75f, 1);
            Call(inside, "Cleanup");
            Assert.AreEqual("Kept", kept.name);
            Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1), kept.normal.textColor);

            var owned = new GUIStyleState();
            Call(owned, "Cleanup");
            Call(owned, "Cleanup");
        }
    }
}
