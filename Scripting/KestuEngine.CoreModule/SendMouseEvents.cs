namespace KestuEngine
{
    // The sender of mouse messages to game objects. While the GUI has used the mouse since the
    // last send (SetMouseMoved), nothing is sent and the flag is cleared.
    internal class SendMouseEvents
    {
        static bool s_MouseUsed;

        // Called by the GUI's event dispatch after a control used the mouse.
        static void SetMouseMoved()
        {
            s_MouseUsed = true;
        }

        // The player-loop system "PreUpdate/SendMouseEvents".
        static void DoSendMouseEvents(int skipRTCameras)
        {
            s_MouseUsed = false;
        }

        // Whether the GUI used the mouse since the last send.
        internal static bool mouseUsed { get { return s_MouseUsed; } }
    }
}
