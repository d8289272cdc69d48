using System;
using System.Runtime.CompilerServices;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The GUI's default skin, from a content build of the host (false when it could not be made).
    public static class GameSkins
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool UseDefaultSkin();
    }
}

namespace ScreenChecks
{
    // The developer screen and the warnings it writes.
    public class DebugSettings
    {
        [Test]
        public void ConditionalWarningsAreWrittenOnlyWhenTheirConditionHolds()
        {
            GameHost.Start();
            Log.Drain();
            var context = new GameObject("context");
            ConditionalLog.WarningIf(false, "not written", context);
            ConditionalLog.WarningFormatIf(false, context, "not {0}", "written");
            Assert.LogIsEmpty();
            ConditionalLog.WarningIf(true, "written", context);
            ConditionalLog.WarningFormatIf(true, context, "written {0} {1}", 2, "times");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            Assert.AreEqual("written", entries[0].message);
            Assert.AreEqual("written 2 times", entries[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(context), entries[1].instanceID, "with its context");
            Object.DestroyImmediate(context);
        }

        [Test]
        public void EveryPassReadsTheKitAndWritesTheControlsBack()
        {
            GameHost.Start();
            Assert.IsTrue(GameSkins.UseDefaultSkin(), "the default skin");
            var sweep = new SceneSweep();
            var cameraObject = new GameObject("MainCamera");
            cameraObject.tag = "MainCamera";
            Camera camera = cameraObject.AddComponent<Camera>();
            camera.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 0.125f);
            var menu = new GameObject("Debug").AddComponent<DebugSettingsMenu>();
            Assert.AreEqual(5, menu.tabNames.Length);
            GameHost.NextFrame(0.02);
            FPSCounterKit.FPSCounter kit = FPSCounterKit.FPSCounter.Instance;
            Assert.IsTrue(kit != null, "the screen made the counter");
            try
            {
                kit.hotKey = (KeyCode)27;
                kit.BackgroundColor = new Color(0.5f, 0.25f, 0.125f, 0.375f);
                kit.ForceFrameRate = true;
                // The tab drawn, then the hot key, the forced frame rate and the colours after the pass.
                object[][] passes = {
                    new object[] {1, 27}, new object[] {7, 27}, new object[] {2, 27}, new object[] {0, 0},
                };
                foreach (object[] pass in passes)
                {
                    menu.selectedTab = (int)pass[0];
                    DeviceHost.GuiRepaint();
                    string what = "after a pass of tab " + pass[0];
                    Assert.AreEqual((int)pass[0], menu.selectedTab, what);
                    Assert.AreEqual((int)pass[1], (int)kit.hotKey, "the hot key " + what);
                    Assert.AreEqual(-1, kit.ForcedFrameRate, "a forced frame rate of -1 " + what);
                    Assert.AreEqual(new Color(0.5f, 0.25f, 0.125f, 0.375f), kit.BackgroundColor, "the background colour " + what);
                    Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 0.125f), camera.backgroundColor, "the camera's colour " + what);
                }
                kit.hotKey = (KeyCode)DebugSettingsMenu.BackQuote;
                DeviceHost.GuiRepaint();
                Assert.AreEqual(DebugSettingsMenu.BackQuote, (int)kit.hotKey, "the back-quote key stays");
                Assert.AreEqual(-1, Application.targetFrameRate, "forced as fast as possible");
            }
            finally
            {
                kit.ForceFrameRate = false;
                Object.DestroyImmediate(kit.gameObject);
                sweep.Sweep();
            }
        }

        [Test]
        public void TheSummaryShowsTheFrameRateAndTheLastLevelReceived()
        {
            GameHost.Start();
            Assert.IsTrue(GameSkins.UseDefaultSkin(), "the default skin");
            var sweep = new SceneSweep();
            var menu = new GameObject("Debug").AddComponent<DebugSettingsMenu>();
            GameHost.Frame(Math.Ceiling(GameHost.FrameClock()) + 1.0);
            FPSCounterKit.FPSCounter kit = FPSCounterKit.FPSCounter.Instance;
            try
            {
                // Ten frames a second for half a second: level critical.
                for (int i = 0; i < 5; i++)
                    GameHost.NextFrame(0.1);
                Assert.AreEqual(FPSCounterKit.FrameRateLevel.Critical, menu.lastFpsLevel);
                string summary = menu.FrameRateSummary(kit.fpsCounter);
                Assert.IsTrue(summary.StartsWith("FPS 10 ") && summary.EndsWith("last level Critical"), summary);
                DeviceHost.GuiRepaint();
            }
            finally
            {
                Object.DestroyImmediate(kit.gameObject);
                sweep.Sweep();
            }
        }

        // The forced frame rate's slider on a 1136 x 640 screen, laid out by hand from the default
        // skin: labels margin 4, padding 2 (18 high with the built-in font's 14-pixel line),
        // buttons and toggles margin 4, padding 6 6 3 3 (20 high), the slider margin 4, fixed
        // height 12, no padding, its thumb fixed at 10 x 12; spaces have no margins. Between
        // neighbours the larger margin counts (4); the area's group and the rows' groups take their
        // children's smallest edge margins as their own (4 on this page), which the area drops.
        // The area is (40, 150, 1056, 560). Down the page: the title 18, 4, the toolbar 20 (to 42),
        // 10 of space, 4, three rows of 20 each followed by 4, the keep-alive label 18 and 4: the
        // slider row at 42 + 10 + 4 + 3 x 24 + 22 = 150. Its column of 8 of space over the slider
        // has a top margin of 0, so the slider's top is at 150 + 8 = 158, 12 high. Across: the toggle's 100 and 4,
        // then the slider row's 952, less its 10 of space, 4 and the value label "-1" ('-' 682 and
        // '1' 1139 units: 5 + 9, + 4 of padding = 18): the slider is 952 - 32 = 920 wide at x 104.
        // Its thumb is 10 wide, so the slider has (920 - 10) / 101 pixels per value over -1 to 100
        // and the thumb of -1 stands at its left end, x 104 to 113 in the area; the drag starts at
        // its centre, 5 in.
        [Test]
        public void TheForcedFrameRateSliderTruncatesWhatItIsDraggedTo()
        {
            GameHost.Start();
            Assert.IsTrue(GameSkins.UseDefaultSkin(), "the default skin");
            DeviceHost.SetScreenSize(1136, 640);
            var sweep = new SceneSweep();
            var menu = new GameObject("Debug").AddComponent<DebugSettingsMenu>();
            GameHost.NextFrame(0.02);
            FPSCounterKit.FPSCounter kit = FPSCounterKit.FPSCounter.Instance;
            try
            {
                const float grab = 40f + 104f + 5f, middle = 150f + 158f + 6f;
                const float pixelsPerValue = (920f - 10f) / 101f;
                // The value dragged to, and what the integer option holds after it: past the right
                // end the slider holds 100.
                float[][] drags = {new[] {49.9f, 49f}, new[] {0.5f, 0f}, new[] {104f, 100f}, new[] {-1f, -1f}};
                foreach (float[] drag in drags)
                {
                    kit.ForcedFrameRate = 0;
                    kit.ForcedFrameRate = -1;
                    DeviceHost.GuiRepaint();
                    float to = grab + (drag[0] + 1f) * pixelsPerValue;
                    DeviceHost.GuiEvent((int)EventType.MouseDown, grab, middle);
                    DeviceHost.GuiEvent((int)EventType.MouseDrag, to, middle);
                    Assert.AreEqual((int)drag[1], kit.ForcedFrameRate, "dragged to " + drag[0] + " at x " + to);
                    DeviceHost.GuiEvent((int)EventType.MouseUp, to, middle);
                    DeviceHost.GuiRepaint();
                    Assert.AreEqual((int)drag[1], kit.ForcedFrameRate, "after the release at " + drag[0]);
                    Assert.AreEqual(0, menu.selectedTab, "still the general page");
                }
                Assert.LogIsEmpty();
            }
            finally
            {
                Object.DestroyImmediate(kit.gameObject);
                sweep.Sweep();
                DeviceHost.RestoreScreen();
            }
        }

        [Test]
        public void ATapOnTheToolbarShowsTheNewPageInTheNextPass()
        {
            GameHost.Start();
            Assert.IsTrue(GameSkins.UseDefaultSkin(), "the default skin");
            var sweep = new SceneSweep();
            var menu = new GameObject("Debug").AddComponent<DebugSettingsMenu>();
            var probe = new GameObject("probe").AddComponent<DebugToolbarProbe>();
            probe.tabNames = menu.tabNames;
            GameHost.NextFrame(0.02);
            FPSCounterKit.FPSCounter kit = FPSCounterKit.FPSCounter.Instance;
            try
            {
                DeviceHost.GuiRepaint();
                probe.enabled = false;
                Rect bar = probe.toolbar;
                Assert.IsTrue(bar.width > 0f && bar.height > 0f, "the toolbar has a place");
                menu.selectedTab = 1;
                kit.hotKey = (KeyCode)27;
                DeviceHost.GuiRepaint();
                Assert.AreEqual(27, (int)kit.hotKey, "the look page leaves the hot key");
                Log.Drain();
                // The first of five buttons (the row is in the area's own coordinates, the area at
                // 40, 150): tab 0, whose page writes the hot key back.
                float x = 40f + bar.x + bar.width / 10f, y = 150f + bar.y + bar.height / 2f;
                DeviceHost.GuiEvent((int)EventType.MouseDown, x, y);
                DeviceHost.GuiEvent((int)EventType.MouseUp, x, y);
                Assert.AreEqual(0, menu.selectedTab, "the tapped tab at " + x + ", " + y + " in " + bar);
                kit.hotKey = (KeyCode)27;
                DeviceHost.GuiRepaint();
                Assert.AreEqual(0, (int)kit.hotKey, "the general page drawn in the next pass");
                Assert.LogIsEmpty();
            }
            finally
            {
                Object.DestroyImmediate(kit.gameObject);
                sweep.Sweep();
            }
        }
    }
}

// The screen's area, title and toolbar alone: where the toolbar lies on this screen.
public class DebugToolbarProbe : MonoBehaviour
{
    public string[] tabNames;
    public Rect toolbar;

    void OnGUI()
    {
        GUILayout.BeginArea(new Rect(40f, 150f, Screen.width - 80f, Screen.height - 80f));
        var titleStyle = new GUIStyle(GUI.skin.label);
        titleStyle.richText = true;
        titleStyle.alignment = TextAnchor.UpperCenter;
        GUILayout.Label(GameTexts.DebugTitle, titleStyle);
        // A button row as tall as the toolbar's buttons and as wide as the area.
        Rect row = GUILayoutUtility.GetRect(new GUIContent(tabNames[0]), GUI.skin.button);
        if (Event.current.type == EventType.Repaint)
            toolbar = row;
        GUILayout.EndArea();
    }
}
