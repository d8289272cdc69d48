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
