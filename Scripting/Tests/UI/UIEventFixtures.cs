using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // What the UI test components heard, "<what> <object>" in order.
    public static class Heard
    {
        public static readonly List<string> lines = new List<string>();

        public static void Add(string what, Component who)
        {
            lines.Add(what + " " + who.name);
        }

        public static string[] Take()
        {
            string[] taken = lines.ToArray();
            lines.Clear();
            return taken;
        }
    }

    // Records the selection events and the argument object they carried.
    public class SelectionRecorder : MonoBehaviour, SelectReceiver, DeselectReceiver, SubmitReceiver
    {
        public static readonly List<EventArgsBase> arguments = new List<EventArgsBase>();
        // A select that selects this object while its own selection is being made.
        public GameObject selectsOnSelect;

        public void HandleSelect(UIEventArgs args)
        {
            Heard.Add("select", this);
            arguments.Add(args);
            if (selectsOnSelect != null)
                args.selection = selectsOnSelect;
        }

        public void HandleDeselect(UIEventArgs args)
        {
            Heard.Add("deselect", this);
            arguments.Add(args);
        }

        public void HandleSubmit(UIEventArgs args)
        {
            Heard.Add("submit", this);
        }
    }

    public class PressReceiverRecorder : MonoBehaviour, PointerPressReceiver
    {
        public void HandlePointerPress(PointerEventArgs args)
        {
            Heard.Add("press", this);
        }
    }

    public class ThrowingPressReceiver : MonoBehaviour, PointerPressReceiver
    {
        public void HandlePointerPress(PointerEventArgs args)
        {
            throw new InvalidOperationException("the press went wrong");
        }
    }

    // Counts presses without allocating.
    public class CountingPressReceiver : MonoBehaviour, PointerPressReceiver
    {
        public static int count;

        public void HandlePointerPress(PointerEventArgs args)
        {
            count++;
        }
    }

    // A component of no receiver kind.
    public class NotAReceiver : MonoBehaviour
    {
    }

    // A raycaster whose camera, priorities and hits the test sets.
    public class TestRaycaster : UIRaycaster
    {
        public Camera testCamera;
        public int testSortOrderPriority = int.MinValue;
        public int testRenderOrderPriority = int.MinValue;
        public readonly List<GameObject> hitObjects = new List<GameObject>();

        public override Camera raycastCamera
        {
            get { return testCamera; }
        }

        public override int sortOrderPriority
        {
            get { return testSortOrderPriority; }
        }

        public override int renderOrderPriority
        {
            get { return testRenderOrderPriority; }
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            foreach (GameObject hit in hitObjects)
                hits.Add(new RaycastResult {m_GameObject = hit, raycaster = this, hitIndex = hits.Count, hitScreenPosition = pointerArgs.pointerPosition});
        }
    }

    // An input module that records what the event system asks of it.
    public class TestInputModule : UIInputModule
    {
        public bool wantsActivation;
        public bool supported = true;
        // Names the module in what it heard (its object's name without).
        public string label;
        // The touches the module's source reported when it last processed a frame.
        public readonly List<Touch> touchesSeen = new List<Touch>();

        public override bool WantsActivation()
        {
            return wantsActivation;
        }

        public override bool IsSupported()
        {
            return supported;
        }

        public override void Activate()
        {
            Note("activate");
        }

        public override void Deactivate()
        {
            Note("deactivate");
        }

        public override void ProcessFrame()
        {
            Note("process");
            touchesSeen.Clear();
            UIInputSource source = inputSource;
            for (int i = 0; i < source.touchCount; i++)
                touchesSeen.Add(source.GetTouch(i));
        }

        void Note(string what)
        {
            Heard.lines.Add(what + " " + (label ?? name));
        }

        public NavigationDirection Direction(float x, float y)
        {
            return DirectionOf(x, y);
        }

        public MoveEventArgs Move(float x, float y)
        {
            return MakeMoveArgs(x, y, 0.6f);
        }

        public UIEventArgs Plain()
        {
            return MakeEventArgs();
        }
    }

    // A second module type, so a game object can hold two in a known component order.
    public class OtherInputModule : TestInputModule
    {
    }

    // Two fingers down, made up.
    public class TwoFingerSource : UIInputSource
    {
        public override int touchCount
        {
            get { return 2; }
        }

        public override Touch GetTouch(int index)
        {
            // Touch's fields are private: the record is filled the way the platform copies it.
            object touch = new Touch();
            typeof(Touch).GetField("m_FingerId", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).SetValue(touch, 7 + index);
            typeof(Touch).GetField("m_Position", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
                .SetValue(touch, new Vector2(10f * (index + 1), 20f));
            return (Touch)touch;
        }
    }
}
