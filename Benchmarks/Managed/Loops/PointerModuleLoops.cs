// The input modules' frame from scripts: the loops behind the pointer-module rows of
// kestu_bench_managed.
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    // Two fingers resting on the targets, every frame.
    public class BenchTouchSource : UIInputSource
    {
        public readonly Touch[] touches = new Touch[2];

        public static Touch Moved(int fingerId, Vector2 position)
        {
            const BindingFlags Private = BindingFlags.Instance | BindingFlags.NonPublic;
            object touch = new Touch();
            typeof(Touch).GetField("m_FingerId", Private).SetValue(touch, fingerId);
            typeof(Touch).GetField("m_Position", Private).SetValue(touch, position);
            typeof(Touch).GetField("m_Phase", Private).SetValue(touch, 1);
            return (Touch)touch;
        }

        public override int touchCount { get { return touches.Length; } }
        public override Touch GetTouch(int index) { return touches[index]; }
        public override bool touchSupported { get { return true; } }
        public override bool mousePresent { get { return false; } }
        public override float GetAxisRaw(string axisName) { return 0f; }
        public override bool GetButtonDown(string buttonName) { return false; }
    }

    public static partial class ManagedLoops
    {
        const int kPointerTargets = 20;
        static StandaloneInputModule s_PointerModule;
        static Ray[] s_TouchRays;
        static float s_TouchRayLength;

        // An orthographic camera at (0, 0, -10) with a 2D raycaster reusing a buffer of 8 hits,
        // 20 unit boxes in a row across the view, and a standalone module whose source holds two
        // fingers on the 5th and the 15th box; the same two rays for the anchor.
        public static void PreparePointerModule()
        {
            var cameraObject = new GameObject("PointerCamera");
            Camera camera = cameraObject.AddComponent<Camera>();
            camera.orthographicSize = 5f;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            Physics2DRaycaster raycaster = cameraObject.AddComponent<Physics2DRaycaster>();
            raycaster.hitBufferSize = 8;
            for (int i = 0; i < kPointerTargets; i++)
            {
                var target = new GameObject("Target");
                target.transform.position = new Vector3(-9.5f + i, 0f, 0f);
                target.AddComponent<BoxCollider2D>();
            }
            var systemObject = new GameObject("PointerEventSystem");
            systemObject.AddComponent<EventSystem>();
            BenchTouchSource source = systemObject.AddComponent<BenchTouchSource>();
            s_PointerModule = systemObject.AddComponent<StandaloneInputModule>();
            s_PointerModule.inputSourceOverride = source;
            s_TouchRays = new Ray[2];
            for (int f = 0; f < 2; f++)
            {
                Vector3 world = new Vector3(-5.5f + 10f * f, 0.2f, 0f);
                Vector3 screen = camera.WorldToScreenPoint(world);
                source.touches[f] = BenchTouchSource.Moved(f, new Vector2(screen.x, screen.y));
                s_TouchRays[f] = camera.ScreenPointToRay(new Vector2(screen.x, screen.y));
            }
            s_TouchRayLength = camera.farClipPlane - camera.nearClipPlane;
            StandaloneTouchFrame(2);
        }

        // One frame of the module: the selection tick, navigation, and both fingers read, cast
        // through the 2D raycaster (the event-system rows' raycasters stand aside), hovered and
        // dragged.
        public static int StandaloneTouchFrame(int count)
        {
            StandaloneInputModule module = s_PointerModule;
            SetBenchRaycasters(false);
            for (int i = 0; i < count; i++)
                module.ProcessFrame();
            SetBenchRaycasters(true);
            return count;
        }

        static void SetBenchRaycasters(bool on)
        {
            for (int i = 0; i < s_BenchRaycasters.Length; i++)
                s_BenchRaycasters[i].enabled = on;
        }

        // The anchor: the two 2D ray intersections alone.
        public static int TwoRayIntersections(int count)
        {
            int hits = 0;
            for (int i = 0; i < count; i++)
            {
                hits += Physics2D.GetRayIntersectionAll(s_TouchRays[0], s_TouchRayLength, -1).Length;
                hits += Physics2D.GetRayIntersectionAll(s_TouchRays[1], s_TouchRayLength, -1).Length;
            }
            return hits;
        }
    }
}
