namespace KestuTests
{
    // Stands in for the engine's managed entry points the player core's frame steps call, and
    // counts the calls.
    public static class PlayerCoreProbes
    {
        static int s_MouseEventCalls;
        static int s_LastMouseEventArgument;

        static void DoSendMouseEvents(int skipRTCameras)
        {
            ++s_MouseEventCalls;
            s_LastMouseEventArgument = skipRTCameras;
        }

        static int MouseEventCalls() { return s_MouseEventCalls; }
        static int LastMouseEventArgument() { return s_LastMouseEventArgument; }
    }
}
