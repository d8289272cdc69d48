using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // Input a test sets frame by frame, as an input module's override.
    public class ScriptedSource : UIInputSource
    {
        public readonly List<Touch> touches = new List<Touch>();
        public readonly Dictionary<string, float> axes = new Dictionary<string, float>();
        public readonly HashSet<string> buttonsDown = new HashSet<string>();
        public bool hasTouch = true;
        public bool hasMouse;
        public Vector2 mouse;
        public Vector2 scroll;
        public bool[] mouseDown = new bool[3];
        public bool[] mouseUp = new bool[3];
        public bool[] mouseHeld = new bool[3];

        static readonly BindingFlags Private = BindingFlags.Instance | BindingFlags.NonPublic;

        // Touch's fields are private: the record is filled the way the platform copies it.
        public static Touch MakeTouch(int fingerId, Vector2 position, int phase, int type = 0)
        {
            object touch = new Touch();
            typeof(Touch).GetField("m_FingerId", Private).SetValue(touch, fingerId);
            typeof(Touch).GetField("m_Position", Private).SetValue(touch, position);
            typeof(Touch).GetField("m_Phase", Private).SetValue(touch, phase);
            typeof(Touch).GetField("m_Type", Private).SetValue(touch, type);
            return (Touch)touch;
        }

        // One touch for the coming frames.
        public void Finger(int fingerId, Vector2 position, int phase, int type = 0)
        {
            touches.Clear();
            touches.Add(MakeTouch(fingerId, position, phase, type));
        }

        // The left button for the coming frame: down, up or both this frame, held or not.
        public void LeftButton(bool down, bool up, bool held)
        {
            mouseDown[0] = down;
            mouseUp[0] = up;
            mouseHeld[0] = held;
        }

        public override bool touchSupported { get { return hasTouch; } }
        public override bool mousePresent { get { return hasMouse; } }
        public override Vector2 mousePosition { get { return mouse; } }
        public override Vector2 mouseScrollDelta { get { return scroll; } }
        public override int touchCount { get { return touches.Count; } }
        public override Touch GetTouch(int index) { return touches[index]; }
        public override bool GetMouseButtonDown(int button) { return mouseDown[button]; }
        public override bool GetMouseButtonUp(int button) { return mouseUp[button]; }
        public override bool GetMouseButton(int button) { return mouseHeld[button]; }

        public override float GetAxisRaw(string axisName)
        {
            float value;
            return axes.TryGetValue(axisName, out value) ? value : 0f;
        }

        public override bool GetButtonDown(string buttonName)
        {
            return buttonsDown.Contains(buttonName);
        }
    }

    // Hears every pointer kind and says so to Heard.
    public class PointerRecorder : MonoBehaviour, PointerEnterReceiver, PointerExitReceiver, PointerPressReceiver, PointerReleaseReceiver,
        PointerClickReceiver, DragPrepareReceiver, DragBeginReceiver, DragReceiver, DragEndReceiver, DropReceiver, ScrollReceiver
    {
        public int lastClicks;

        public void HandlePointerEnter(PointerEventArgs args) { Heard.Add("enter", this); }
        public void HandlePointerExit(PointerEventArgs args) { Heard.Add("exit", this); }
        public void HandlePointerRelease(PointerEventArgs args) { Heard.Add("release", this); }
        public void HandlePointerPress(PointerEventArgs args) { Heard.Add("press", this); }
        public void HandleDragPrepare(PointerEventArgs args) { Heard.Add("prepare", this); }
        public void HandleDragBegin(PointerEventArgs args) { Heard.Add("begin", this); }
        public void HandleDrag(PointerEventArgs args) { Heard.Add("drag", this); }
        public void HandleDragEnd(PointerEventArgs args) { Heard.Add("end", this); }
        public void HandleDrop(PointerEventArgs args) { Heard.Add("drop", this); }
        public void HandleScroll(PointerEventArgs args) { Heard.Add("scroll", this); }

        // The press counts its clicks after telling its receivers: the click hears the count.
        public void HandlePointerClick(PointerEventArgs args)
        {
            lastClicks = args.consecutiveClicks;
            Heard.Add("click", this);
        }
    }

    // Hears the enter and exit events only.
    public class HoverRecorder : MonoBehaviour, PointerEnterReceiver, PointerExitReceiver
    {
        public void HandlePointerEnter(PointerEventArgs args) { Heard.Add("enter", this); }
        public void HandlePointerExit(PointerEventArgs args) { Heard.Add("exit", this); }
    }

    // Press and click without drag, and drag without press.
    public class PressClickRecorder : MonoBehaviour, PointerPressReceiver, PointerReleaseReceiver, PointerClickReceiver
    {
        public void HandlePointerPress(PointerEventArgs args) { Heard.Add("press", this); }
        public void HandlePointerRelease(PointerEventArgs args) { Heard.Add("release", this); }
        public void HandlePointerClick(PointerEventArgs args) { Heard.Add("click", this); }
    }

    public class DragRecorder : MonoBehaviour, DragPrepareReceiver, DragBeginReceiver, DragReceiver, DragEndReceiver, DropReceiver
    {
        public void HandleDragPrepare(PointerEventArgs args) { Heard.Add("prepare", this); }
        public void HandleDragBegin(PointerEventArgs args) { Heard.Add("begin", this); }
        public void HandleDrag(PointerEventArgs args) { Heard.Add("drag", this); }
        public void HandleDragEnd(PointerEventArgs args) { Heard.Add("end", this); }
        public void HandleDrop(PointerEventArgs args) { Heard.Add("drop", this); }
    }

    // Navigation: the moves with their times, submit (which may select another object), cancel
    // and the selection tick.
    public class NavigationRecorder : MonoBehaviour, MoveReceiver, SubmitReceiver, CancelReceiver, SelectionTickReceiver
    {
        public readonly List<float> moveTimes = new List<float>();
        public GameObject selectsOnSubmit;

        public void HandleMove(MoveEventArgs args)
        {
            moveTimes.Add(Time.unscaledTime);
            Heard.Add("move " + args.direction, this);
        }

        public void HandleSubmit(UIEventArgs args)
        {
            Heard.Add("submit", this);
            if (selectsOnSubmit != null)
                args.selection = selectsOnSubmit;
        }

        public void HandleCancel(UIEventArgs args) { Heard.Add("cancel", this); }
        public void HandleSelectionTick(UIEventArgs args) { Heard.Add("tick", this); }
    }

    // The pointer module's steps, opened for tests.
    public class ProbePointerModule : UIPointerModule
    {
        public override void ProcessFrame()
        {
        }

        public void Hover(PointerEventArgs args, GameObject target) { UpdateHover(args, target); }
        public void DragStep(PointerEventArgs args) { ProcessDragMotion(args); }

        public PointerEventArgs Read(Touch touch, out bool pressed, out bool released)
        {
            return ReadTouch(touch, out pressed, out released);
        }

        public PointerEventArgs Entry(int identifier) { return LastPointerArgs(identifier); }
        public MouseButtonStates Mouse() { return ReadMouse(); }
    }

    // A 2D scene for the modules: an orthographic camera at (0, 0, -10) with a 2D raycaster over
    // the host's 1000 x 500 screen (50 pixels a unit, the origin at the centre).
    public static class PointerScene
    {
        public const float PixelsPerUnit = 50f;

        public static Physics2DRaycaster Camera2D()
        {
            var cameraObject = new GameObject("Camera");
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.orthographicSize = 5f;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            return cameraObject.AddComponent<Physics2DRaycaster>();
        }

        public static Vector2 ScreenOf(float x, float y)
        {
            return new Vector2(500f + x * PixelsPerUnit, 250f + y * PixelsPerUnit);
        }

        // A unit box at the world point.
        public static GameObject Box(string name, float x, float y, Transform parent = null)
        {
            var box = new GameObject(name);
            box.transform.position = new Vector3(x, y, 0f);
            if (parent != null)
                box.transform.parent = parent;
            box.AddComponent<BoxCollider2D>();
            return box;
        }

        // An event system whose module of type T reads the returned source.
        public static ScriptedSource System<T>(out T module) where T : UIInputModule
        {
            var systemObject = new GameObject("EventSystem");
            systemObject.AddComponent<EventSystem>();
            ScriptedSource source = systemObject.AddComponent<ScriptedSource>();
            module = systemObject.AddComponent<T>();
            module.inputSourceOverride = source;
            return source;
        }
    }
}
