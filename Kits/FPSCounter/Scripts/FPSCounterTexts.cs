namespace FPSCounterKit
{
    // The kit's log texts.
    public static class FPSCounterTexts
    {
        public const string BadAnchor = "FPSCounter: {0} is not a label anchor; the anchor stays.";
        public const string BadInterval = "FPSCounter: an update interval of {0} s is outside {1} to {2} s; the interval stays.";
        public const string BadOption = "FPSCounter: {0} {1} is outside {2} to {3}; the option stays.";
        public const string BadMode = "FPSCounter: {0} is not an operation mode; the mode stays.";
    }
}
