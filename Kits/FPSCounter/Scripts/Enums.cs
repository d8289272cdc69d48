namespace FPSCounterKit
{
    // 0: counters stopped and labels removed, only the hot key heard; 1: counters run without
    // labels; 2: counters run and show.
    public enum OperationMode
    {
        Disabled = 0,
        Background = 1,
        Normal = 2,
    }

    // The six places a counter's label can sit.
    public enum LabelAnchor
    {
        UpperLeft = 0,
        UpperRight = 1,
        LowerLeft = 2,
        LowerRight = 3,
        UpperCenter = 4,
        LowerCenter = 5,
    }

    // How the current frame rate compares with the warning and critical thresholds.
    public enum FrameRateLevel
    {
        Normal = 0,
        Warning = 1,
        Critical = 2,
    }

    public delegate void FrameRateLevelHandler(FrameRateLevel level);
}
