using System;
using System.Collections.Generic;
using KestuEngine;

namespace FPSCounterKit
{
    // Frames per second over each interval of unscaled frame time, with the average, the minimum
    // and maximum, the time the cameras took to render, and the level against two thresholds.
    public sealed class FrameRateCounter : CounterBase
    {
        public const int MaxAverageSamples = 100;
        public const int MaxIntervalsToSkip = 10;

        public int warningLevelValue = 50;
        public int criticalLevelValue = 20;
        // Written straight by the options screen.
        public bool resetAverageOnNewScene;
        public int minMaxIntervalsToSkip = 3;
        public bool resetMinMaxOnNewScene;

        bool milliseconds;
        bool average;
        int averageSamples = 50;
        bool averageMilliseconds;
        bool averageNewLine;
        bool minMax;
        bool minMaxMilliseconds;
        bool minMaxTwoLines;
        bool minMaxNewLine;
        bool render;
        bool renderNewLine;

        int frames;
        float frameTime;
        readonly List<float> samples = new List<float>(MaxAverageSamples);
        double averageSum;
        int averageCount;
        int skipped;
        float renderStart = -1f;
        float renderTime;

        public int LastValue { get; private set; }
        public float LastMillisecondsValue { get; private set; }
        public int LastAverageValue { get; private set; }
        public float LastAverageMillisecondsValue { get; private set; }
        public int LastMinimumValue { get; private set; }
        public float LastMinMillisecondsValue { get; private set; }
        public int LastMaximumValue { get; private set; }
        public float LastMaxMillisecondsValue { get; private set; }
        public float LastRenderValue { get; private set; }
        public FrameRateLevel CurrentFpsLevel { get; private set; }

        public event FrameRateLevelHandler OnFpsLevelChange;

        public FrameRateCounter() : base(true)
        {
            LastMinimumValue = -1;
            LastMaximumValue = -1;
        }

        static bool Playing { get { return Application.isPlaying; } }

        // Turning it off clears the stored value.
        public bool Milliseconds
        {
            get { return milliseconds; }
            set
            {
                if (value == milliseconds || !Playing)
                    return;
                milliseconds = value;
                if (!value)
                    LastMillisecondsValue = 0f;
            }
        }

        public bool Average { get { return average; } set { if (value != average && Playing) { average = value; ResetAverage(); } } }

        // 0 averages every interval since the start or the last reset.
        public int AverageSamples
        {
            get { return averageSamples; }
            set
            {
                if (value == averageSamples || !Playing)
                    return;
                if (value < 0 || value > MaxAverageSamples)
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadOption, "AverageSamples", value, 0, MaxAverageSamples);
                    return;
                }
                averageSamples = value;
                ResetAverage();
            }
        }

        public bool AverageMilliseconds { get { return averageMilliseconds; } set { if (value != averageMilliseconds && Playing) averageMilliseconds = value; } }
        public bool AverageNewLine { get { return averageNewLine; } set { if (value != averageNewLine && Playing) averageNewLine = value; } }
        public bool MinMax { get { return minMax; } set { if (value != minMax && Playing) { minMax = value; ResetMinMax(); } } }
        public bool MinMaxMilliseconds { get { return minMaxMilliseconds; } set { if (value != minMaxMilliseconds && Playing) minMaxMilliseconds = value; } }
        public bool MinMaxTwoLines { get { return minMaxTwoLines; } set { if (value != minMaxTwoLines && Playing) minMaxTwoLines = value; } }
        public bool MinMaxNewLine { get { return minMaxNewLine; } set { if (value != minMaxNewLine && Playing) minMaxNewLine = value; } }
        public bool Render { get { return render; } set { if (value != render && Playing) render = value; } }
        public bool RenderNewLine { get { return renderNewLine; } set { if (value != renderNewLine && Playing) renderNewLine = value; } }

        public void ResetAverage()
        {
            samples.Clear();
            averageSum = 0.0;
            averageCount = 0;
            LastAverageValue = 0;
            LastAverageMillisecondsValue = 0f;
        }

        public void ResetMinMax()
        {
            LastMinimumValue = -1;
            LastMaximumValue = -1;
            LastMinMillisecondsValue = 0f;
            LastMaxMillisecondsValue = 0f;
            skipped = 0;
        }

        internal void OnSceneLoaded()
        {
            if (resetAverageOnNewScene)
                ResetAverage();
            if (resetMinMaxOnNewScene)
                ResetMinMax();
        }

        internal void BeginRender(float now)
        {
            renderStart = now;
        }

        internal void EndRender(float now)
        {
            if (renderStart >= 0f && now >= renderStart)
                renderTime += now - renderStart;
            renderStart = -1f;
        }

        internal override void Accumulate(float dt)
        {
            frames++;
            frameTime += dt;
        }

        internal override void Read()
        {
            float fps = frameTime > 0f ? frames / frameTime : 0f;
            LastValue = (int)Math.Round(fps);
            if (milliseconds)
                LastMillisecondsValue = fps > 0f ? 1000f / fps : 0f;
            if (render)
                LastRenderValue = frames > 0 ? renderTime * 1000f / frames : 0f;
            if (average)
                ReadAverage(fps);
            if (minMax)
                ReadMinMax(fps);
            frames = 0;
            frameTime = 0f;
            renderTime = 0f;

            FrameRateLevel level = LastValue >= warningLevelValue ? FrameRateLevel.Normal :
                (LastValue >= criticalLevelValue ? FrameRateLevel.Warning : FrameRateLevel.Critical);
            if (level == CurrentFpsLevel)
                return;
            CurrentFpsLevel = level;
            FrameRateLevelHandler handler = OnFpsLevelChange;
            if (handler != null)
                handler(level);
        }

        void ReadAverage(float fps)
        {
            float mean;
            if (averageSamples == 0)
            {
                averageSum += fps;
                averageCount++;
                mean = (float)(averageSum / averageCount);
            }
            else
            {
                if (samples.Count == averageSamples)
                    samples.RemoveAt(0);
                samples.Add(fps);
                float sum = 0f;
                for (int i = 0; i < samples.Count; i++)
                    sum += samples[i];
                mean = sum / samples.Count;
            }
            LastAverageValue = (int)Math.Round(mean);
            if (averageMilliseconds)
                LastAverageMillisecondsValue = mean > 0f ? 1000f / mean : 0f;
        }

        void ReadMinMax(float fps)
        {
            if (skipped < minMaxIntervalsToSkip)
            {
                skipped++;
                return;
            }
            int value = (int)Math.Round(fps);
            if (LastMinimumValue < 0 || value < LastMinimumValue)
            {
                LastMinimumValue = value;
                LastMinMillisecondsValue = fps > 0f ? 1000f / fps : 0f;
            }
            if (LastMaximumValue < 0 || value > LastMaximumValue)
            {
                LastMaximumValue = value;
                LastMaxMillisecondsValue = fps > 0f ? 1000f / fps : 0f;
            }
        }
    }
}
