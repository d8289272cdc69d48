using System;
using System.Collections.Generic;
using KestuEngine;

namespace KestuTest
{
    // What the GUI behaviours of a test saw, in call order: "<tag>:<event type>".
    public static class GuiLog
    {
        public static readonly List<string> seen = new List<string>();

        public static void Clear()
        {
            seen.Clear();
        }
    }

    // Notes every OnGUI call with the event's type and position.
    public class GuiProbe : MonoBehaviour
    {
        public string label = "";
        public Vector2 lastPosition;
        // Destroyed by this probe during the event pass.
        public GameObject victim;

        void OnGUI()
        {
            Event e = Event.current;
            GuiLog.seen.Add(label + ":" + e.type);
            lastPosition = e.mousePosition;
            if (victim != null && e.type == EventType.MouseDown)
                DestroyImmediate(victim);
        }
    }

    // Draws on display 1 only (mask 2).
    public class SecondDisplayProbe : MonoBehaviour
    {
        [GUITarget(2)]
        void OnGUI()
        {
            GuiLog.seen.Add("second:" + Event.current.type);
        }
    }

    // A control that takes every MouseDown.
    public class PressTaker : MonoBehaviour
    {
        void OnGUI()
        {
            int id = GUIUtility.GetControlID(7, FocusType.Passive);
            if (Event.current.GetTypeForControl(id) == EventType.MouseDown)
            {
                GuiLog.seen.Add("taken");
                Event.current.Use();
            }
        }
    }

    // Two keyboard-focusable controls; notes their IDs.
    public class FocusPair : MonoBehaviour
    {
        public int first;
        public int second;

        void OnGUI()
        {
            first = GUIUtility.GetControlID(11, FocusType.Keyboard);
            GUIUtility.GetControlID(12, FocusType.Passive);
            second = GUIUtility.GetControlID(13, FocusType.Keyboard);
        }
    }

    // Leaves a clip pushed and throws.
    public class ClipThrower : MonoBehaviour
    {
        void OnGUI()
        {
            GUIClip.Push(new Rect(100, 100, 50, 50), Vector2.zero, Vector2.zero, false);
            throw new InvalidOperationException("thrown in OnGUI");
        }
    }

    // Leaves the GUI through its exit request, raised inside a reflection call.
    public class ReflectedExit : MonoBehaviour
    {
        void OnGUI()
        {
            GuiLog.seen.Add("exit:" + Event.current.type);
            typeof(GUIUtility).GetMethod("ExitGUI").Invoke(null, null);
        }
    }

    // Destroys its own game object on a press, then goes on asking for control IDs.
    public class SelfDestroyer : MonoBehaviour
    {
        void OnGUI()
        {
            if (Event.current.type != EventType.MouseDown)
                return;
            DestroyImmediate(gameObject);
            for (int i = 0; i < 100; ++i)
                GUIUtility.GetControlID(100 + i, FocusType.Keyboard);
            GuiLog.seen.Add("destroyed itself");
        }
    }

    // Asks for a control ID outside OnGUI, from Update.
    public class UpdateAsker : MonoBehaviour
    {
        public int id;
        public int depth = -1;
        public Exception required;

        void Update()
        {
            depth = GUIUtility.guiDepth;
            id = GUIUtility.GetControlID(3, FocusType.Passive);
            try
            {
                GUIUtility.RequireOnGUI();
            }
            catch (Exception e)
            {
                required = e;
            }
        }
    }

    public class StateA
    {
    }

    public class StateB
    {
    }
}
