namespace KestuEngine.UI
{
    // The texts of the UI system's own errors, warnings and exceptions, in one place.
    internal static class UITexts
    {
        internal const string DoubleRelease = "The pooled element is released twice: it is already the last one given back.";
        internal const string InsertNotSupported = "An indexed set does not keep its order, so it cannot insert at an index.";
        internal const string EnumerationNotSupported = "An indexed set is read by index; it has no enumerator.";
        internal const string TweenResetNotSupported = "A running tween cannot be reset.";
        internal const string TweenWithoutHost = "The tween has no host behaviour to run on: Init the runner with one first.";
        internal const string NullResultList = "The list for the event handlers is null.";
        internal const string NullResultListParameter = "results";
        // Formatted with the handler interface's name and the class of the component found.
        internal const string HandlerTypeMismatch = "An event handler of type {0} was expected, a {1} was found.";
        // Formatted with the event data's class and the class the event needs.
        internal const string InvalidEventData = "The event was given data of type {0}; it needs {1}.";
    }
}
