// The texts of the screens, the movers and the small components.
public static partial class GameTexts
{
    public const string ViewWithoutPixels = "ScreenPixelInfo: the camera of {0} has a view of {1} x {2} pixels; nothing is fitted.";
    public const string MoveNotFinite = "{0}: a move by or to {1} is not finite; it is skipped.";
    public const string ReviewWithoutLevels = "StoreReviewPrompt: {0} finds no level manager; the review is never asked for.";
    public const string TriggerWithoutSegment = "VideoTrigger: {0} has no VideoFramePlayer on its object; nothing plays.";
    public const string FitWithoutBounds = "CameraFitter: {0} cannot be fitted to the view (its renderer has no extent); its scale stays.";
}
