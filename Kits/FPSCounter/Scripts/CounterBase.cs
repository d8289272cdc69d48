using KestuEngine;

namespace FPSCounterKit
{
    // What every counter has: on or off, the label's style, place and extra text, and how often
    // its readings are taken. Setters ignore a value equal to the current one and take effect
    // only while the application plays.
    public abstract class CounterBase
    {
        public const float MinInterval = 0.1f;
        public const float MaxInterval = 10f;

        bool enabled;
        FontStyle style = FontStyle.Normal;
        LabelAnchor anchor = LabelAnchor.UpperLeft;
        string extraText = "";
        float updateInterval = 0.5f;
        internal float elapsed;

        public bool Enabled
        {
            get { return enabled; }
            set
            {
                if (value == enabled || !Application.isPlaying)
                    return;
                enabled = value;
                elapsed = 0f;
                OnEnabledChanged();
            }
        }

        public FontStyle Style
        {
            get { return style; }
            set { if (value != style && Application.isPlaying) style = value; }
        }

        public LabelAnchor Anchor
        {
            get { return anchor; }
            set
            {
                if (value == anchor || !Application.isPlaying)
                    return;
                if (value < LabelAnchor.UpperLeft || value > LabelAnchor.LowerCenter)
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadAnchor, (int)value);
                    return;
                }
                anchor = value;
            }
        }

        // Null counts as no text.
        public string ExtraText
        {
            get { return extraText; }
            set
            {
                string text = value ?? "";
                if (text == extraText || !Application.isPlaying)
                    return;
                extraText = text;
            }
        }

        // Seconds between two readings, 0.1 to 10; anything else (NaN included) is refused.
        public float UpdateInterval
        {
            get { return updateInterval; }
            set
            {
                if (value == updateInterval || !Application.isPlaying)
                    return;
                if (!(value >= MinInterval && value <= MaxInterval))
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadInterval, value, MinInterval, MaxInterval);
                    return;
                }
                updateInterval = value;
            }
        }

        protected CounterBase(bool enabled)
        {
            this.enabled = enabled;
        }

        protected virtual void OnEnabledChanged() {}

        // One frame of unscaled length dt; a reading when the interval has passed.
        internal void Tick(float dt)
        {
            if (!enabled)
                return;
            Accumulate(dt);
            elapsed += dt;
            if (elapsed < updateInterval)
                return;
            Read();
            elapsed = 0f;
        }

        internal virtual void Accumulate(float dt) {}

        internal abstract void Read();
    }
}
