namespace KestuEngine
{
    // The interface's one composite formatter: the text's {0}, {1} ... filled from the array,
    // with the thread's current culture (the engine starts the runtime with the invariant one).
    [VisibleToOtherModules]
    internal static class KestuString
    {
        public static string Format(string format, params object[] args)
        {
            return string.Format(format, args);
        }
    }
}
