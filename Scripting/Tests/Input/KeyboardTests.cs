using System;
using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // The on-screen keyboard through the platform shell's keyboard.
    public class KeyboardTests
    {
        static void Destroy(TouchScreenKeyboard keyboard)
        {
            typeof(TouchScreenKeyboard).GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(keyboard, null);
        }

        static IntPtr Handle(TouchScreenKeyboard keyboard)
        {
            return keyboard.m_Ptr;
        }

        [Test]
        public void ASelectionPastTheTextIsOutOfRangeAndOneInsideIsSet()
        {
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("abcd");
            try
            {
                Assert.AreEqual("abcd", keyboard.text);
                Assert.Throws<ArgumentOutOfRangeException>(() => keyboard.selection = new RangeInt(2, 3));
                Assert.Throws<ArgumentOutOfRangeException>(() => keyboard.selection = new RangeInt(-1, 1));
                Assert.Throws<ArgumentOutOfRangeException>(() => keyboard.selection = new RangeInt(0, -1));
                keyboard.text = "abcde";
                keyboard.selection = new RangeInt(2, 3);
                RangeInt selection = keyboard.selection;
                Assert.AreEqual(new[] {2, 3}, new[] {selection.start, selection.length});
            }
            finally
            {
                Destroy(keyboard);
            }
        }

        [TestCase(18, false)]
        [TestCase(19, false)]
        [TestCase(20, false)]
        [TestCase(8, true)]
        [TestCase(11, true)]
        [TestCase(31, true)]
        [TestCase(32, true)]
        [TestCase(0, false)]
        public void SupportFollowsThePlatformCode(int platform, bool supported)
        {
            Assert.AreEqual(supported, TouchScreenKeyboard.IsSupportedOnPlatform(platform));
        }

        [Test]
        public void ThisPlatformHasTheKeyboard()
        {
            Assert.AreEqual(8, Application.platform);
            Assert.IsTrue(TouchScreenKeyboard.isSupported);
        }

        [Test]
        public void AFreshKeyboardCannotReadOrWriteItsSelection()
        {
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("x", TouchScreenKeyboardType.NumberPad, false, true, true, true, "hint", 5);
            try
            {
                Assert.IsFalse(keyboard.canGetSelection);
                Assert.IsFalse(keyboard.canSetSelection);
            }
            finally
            {
                Destroy(keyboard);
            }
        }

        [Test]
        public void DestroyingTwiceReleasesTheNativeKeyboardOnce()
        {
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("once");
            Assert.IsTrue(Handle(keyboard) != IntPtr.Zero);
            Destroy(keyboard);
            Assert.AreEqual(IntPtr.Zero, Handle(keyboard));
            // A second release of the freed record would be a double free.
            Destroy(keyboard);
            Assert.AreEqual(IntPtr.Zero, Handle(keyboard));
            ArgumentNullException error = Assert.Throws<ArgumentNullException>(() => { string unused = keyboard.text; });
            Assert.AreEqual("_kestu_self", error.ParamName);
        }

        // Keyboards nobody destroys go with their objects: the finaliser thread hands each release
        // to the main thread, whose frame runs it.
        [Test]
        public void DroppedKeyboardsAreReleasedThroughTheMainThread()
        {
            for (int i = 0; i < 16; ++i)
                TouchScreenKeyboard.Open("dropped " + i);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Engine.StepFrames(1);
            TouchScreenKeyboard live = TouchScreenKeyboard.Open("live");
            Assert.AreEqual("live", live.text);
            Destroy(live);
        }

        [Test]
        public unsafe void TheConstructorArgumentsAreTwentyFourBytes()
        {
            Assert.AreEqual(24, sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments));
        }
    }
}
