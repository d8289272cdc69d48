using System;
using KestuEngine.Events;

namespace KestuEngine.UI
{
    // What the tween runner asks of a tween value.
    internal interface ITweenValue
    {
        void TweenValue(float floatPercentage);
        bool IgnoresTimeScale();
        float GetDuration();
        bool HasTargetEvent();
    }

    // Which channels of a colour tween move.
    internal enum ColorTweenChannels
    {
        AllChannels = 0,
        ColorOnly = 1,
        AlphaOnly = 2,
    }

    // A colour moving from its start to its target, each step delivered to the target event.
    internal struct ColorTween : ITweenValue
    {
        internal class ColorTweenEvent : KestuEvent<Color> {}

        ColorTweenEvent m_Target;
        Color m_StartColor;
        Color m_TargetColor;
        ColorTweenChannels m_Channels;
        float m_Duration;
        bool m_IgnoreTimeScale;

        public Color startColor { get { return m_StartColor; } set { m_StartColor = value; } }
        public Color targetColor { get { return m_TargetColor; } set { m_TargetColor = value; } }
        public ColorTweenChannels channels { get { return m_Channels; } set { m_Channels = value; } }
        public float duration { get { return m_Duration; } set { m_Duration = value; } }
        public bool ignoreTimeScale { get { return m_IgnoreTimeScale; } set { m_IgnoreTimeScale = value; } }

        public void AddChangeListener(EventAction<Color> callback)
        {
            if (m_Target == null)
                m_Target = new ColorTweenEvent();
            m_Target.AddListener(callback);
        }

        // The fraction is clamped; the channels that do not move keep the start colour's.
        public void TweenValue(float floatPercentage)
        {
            if (!HasTargetEvent())
                return;
            Color color = Color.Lerp(m_StartColor, m_TargetColor, floatPercentage);
            if (m_Channels == ColorTweenChannels.AlphaOnly)
                color = new Color(m_StartColor.r, m_StartColor.g, m_StartColor.b, color.a);
            else if (m_Channels == ColorTweenChannels.ColorOnly)
                color.a = m_StartColor.a;
            m_Target.Invoke(color);
        }

        public bool IgnoresTimeScale() { return m_IgnoreTimeScale; }
        public float GetDuration() { return m_Duration; }
        public bool HasTargetEvent() { return m_Target != null; }
    }

    // A float moving from its start to its target, each step delivered to the target event.
    internal struct FloatTween : ITweenValue
    {
        internal class FloatTweenEvent : KestuEvent<float> {}

        FloatTweenEvent m_Target;
        float m_StartValue;
        float m_TargetValue;
        float m_Duration;
        bool m_IgnoreTimeScale;

        public float startValue { get { return m_StartValue; } set { m_StartValue = value; } }
        public float targetValue { get { return m_TargetValue; } set { m_TargetValue = value; } }
        public float duration { get { return m_Duration; } set { m_Duration = value; } }
        public bool ignoreTimeScale { get { return m_IgnoreTimeScale; } set { m_IgnoreTimeScale = value; } }

        public void AddChangeListener(EventAction<float> callback)
        {
            if (m_Target == null)
                m_Target = new FloatTweenEvent();
            m_Target.AddListener(callback);
        }

        public void TweenValue(float floatPercentage)
        {
            if (!HasTargetEvent())
                return;
            m_Target.Invoke(Mathf.Lerp(m_StartValue, m_TargetValue, floatPercentage));
        }

        public bool IgnoresTimeScale() { return m_IgnoreTimeScale; }
        public float GetDuration() { return m_Duration; }
        public bool HasTargetEvent() { return m_Target != null; }
    }
}
