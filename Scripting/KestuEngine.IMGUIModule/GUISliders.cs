using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Sliders, scroll bars and the scroller a scroll bar is made of: a slider track between two
    // buttons that step the value while held.
    public partial class GUI
    {
        const string kThumbSuffix = "thumb";
        const string kLeftButtonSuffix = "leftbutton";
        const string kRightButtonSuffix = "rightbutton";
        const string kUpButtonSuffix = "upbutton";
        const string kDownButtonSuffix = "downbutton";
        const float kScrollStep = 10f;
        const double kFirstStepDelayMilliseconds = 250;
        const double kStepRepeatMilliseconds = 30;

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0, leftValue, rightValue, slider, thumb, true, 0);
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
            bool horizontal, int id)
        {
            GUIUtility.RequireOnGUI();
            if (id == 0)
                id = GUIUtility.GetControlID(s_SliderHint, FocusType.Passive, position);
            if (!IsFinite(value) || !IsFinite(size) || !IsFinite(start) || !IsFinite(end))
            {
                Debug.LogError("A GUI slider needs finite numbers; it was given the value " + value + ", the size " + size + " and the range "
                    + start + " to " + end + ".");
                return value;
            }
            return new SliderController(position, value, size, start, end, slider, thumb, horizontal, id).Handle();
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            GUISkin current = skin;
            string name = style.name;
            return Scroller(position, value, size, leftValue, rightValue, style, current.GetStyle(name + kThumbSuffix),
                current.GetStyle(name + kLeftButtonSuffix), current.GetStyle(name + kRightButtonSuffix), true);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            GUISkin current = skin;
            string name = style.name;
            return Scroller(position, value, size, topValue, bottomValue, style, current.GetStyle(name + kThumbSuffix),
                current.GetStyle(name + kUpButtonSuffix), current.GetStyle(name + kDownButtonSuffix), false);
        }

        internal static float Scroller(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb,
            GUIStyle leftButton, GUIStyle rightButton, bool horizontal)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_SliderHint, FocusType.Passive, position);
            Rect track, first, second;
            if (horizontal)
            {
                float l = leftButton.fixedWidth, r = rightButton.fixedWidth;
                track = new Rect(position.x + l, position.y, position.width - l - r, position.height);
                first = new Rect(position.x, position.y, l, position.height);
                second = new Rect(position.xMax - r, position.y, r, position.height);
            }
            else
            {
                float u = leftButton.fixedHeight, d = rightButton.fixedHeight;
                track = new Rect(position.x, position.y + u, position.width, position.height - u - d);
                first = new Rect(position.x, position.y, position.width, u);
                second = new Rect(position.x, position.yMax - d, position.width, d);
            }
            value = Slider(track, value, size, leftValue, rightValue, slider, thumb, horizontal, id);

            bool wasMouseUp = Event.current.type == EventType.MouseUp;
            float step = leftValue < rightValue ? kScrollStep : -kScrollStep;
            if (ScrollStepButton(id, first, leftButton))
                value -= step;
            if (ScrollStepButton(id, second, rightButton))
                value += step;
            if (wasMouseUp && Event.current.type == EventType.Used)
                scrollControlID = 0;

            if (leftValue < rightValue)
                return Mathf.Clamp(value, leftValue, rightValue - size);
            return Mathf.Clamp(value, rightValue, leftValue - size);
        }

        static bool IsFinite(float f)
        {
            return !float.IsNaN(f) && !float.IsInfinity(f);
        }

        // True when the button steps now: at once when pressed, again after 250 ms, then every 30 ms
        // while held. One scroller button repeats at a time.
        internal static bool ScrollStepButton(int scrollerID, Rect position, GUIStyle style)
        {
            if (!RepeatButton(position, GUIContent.none, style, FocusType.Passive))
                return false;
            double now = PageStepClock();
            bool step;
            if (scrollControlID == scrollerID)
            {
                step = now >= nextScrollStepTime;
                if (step)
                    nextScrollStepTime = now + kStepRepeatMilliseconds;
            }
            else
            {
                scrollControlID = scrollerID;
                nextScrollStepTime = now + kFirstStepDelayMilliseconds;
                step = true;
            }
            if (Event.current.type == EventType.Repaint)
                InternalRepaintEditorWindow();
            return step;
        }

        // Whole milliseconds of the engine's real-time clock, which virtual time drives: held
        // controls repeat the same way in every replay.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern double PageStepClock();
    }
}
