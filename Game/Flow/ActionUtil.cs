using System;

// Plain actions of the flow scripts.
public static class ActionUtil
{
    public static void InvokeSafe(Action action)
    {
        action();
    }
}
