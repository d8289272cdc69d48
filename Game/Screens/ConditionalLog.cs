using KestuEngine;

// Warnings written only when their condition holds.
public static class ConditionalLog
{
    public static void WarningIf(bool condition, object message, Object context)
    {
        if (condition)
            Debug.LogWarning(message, context);
    }

    public static void WarningFormatIf(bool condition, Object context, string format, params object[] args)
    {
        if (condition)
            Debug.LogWarningFormat(context, format, args);
    }
}
