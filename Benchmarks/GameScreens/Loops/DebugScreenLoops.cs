// The debug settings screen's GUI passes: the screen on tab 0 or tab 2, or an empty OnGUI in its
// place, the other behaviour disabled; the native side repaints the display.
using KestuEngine;

namespace GameScreensBench
{
    public class EmptyGUI : MonoBehaviour
    {
        public int calls;

        void OnGUI()
        {
            calls++;
        }
    }

    public static class DebugScreenLoops
    {
        static DebugSettingsMenu s_Menu;
        static EmptyGUI s_EmptyGUI;

        // 0: the screen on tab 0, 2: on tab 2, otherwise the empty OnGUI.
        public static int UseGUI(int which)
        {
            if (s_Menu == null)
            {
                FPSCounterKit.FPSCounter.AddToScene();
                s_Menu = new GameObject("debug").AddComponent<DebugSettingsMenu>();
                s_EmptyGUI = new GameObject("empty gui").AddComponent<EmptyGUI>();
            }
            s_Menu.enabled = which == 0 || which == 2;
            s_Menu.selectedTab = which;
            s_EmptyGUI.enabled = !s_Menu.enabled;
            return FPSCounterKit.FPSCounter.Instance != null ? 0 : 1;
        }
    }
}
