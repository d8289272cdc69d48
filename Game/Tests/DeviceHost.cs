using System.Runtime.InteropServices;

// The simulated device's screen, idle timer and store (exports of the test host).
public static class DeviceHost
{
    public const int ScreenWidth = 1000;
    public const int ScreenHeight = 500;

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetScreenSize")]
    public static extern void SetScreenSize(int width, int height);

    [DllImport("__Internal", EntryPoint = "KestuGameHostIdleTimerDisabled")]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool IdleTimerDisabled();

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetStoreReviewAvailable")]
    public static extern void SetStoreReviewAvailable([MarshalAs(UnmanagedType.I1)] bool available);

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetLanguage")]
    public static extern void SetLanguage(string language);

    [DllImport("__Internal", EntryPoint = "KestuGameHostStoreReviewRequests")]
    public static extern int StoreReviewRequests();

    [DllImport("__Internal", EntryPoint = "KestuGameHostGuiEvent")]
    public static extern void GuiEvent(int type, float x, float y);

    [DllImport("__Internal", EntryPoint = "KestuGameHostGuiRepaint")]
    public static extern void GuiRepaint();

    // The screen every other test expects.
    public static void RestoreScreen()
    {
        SetScreenSize(ScreenWidth, ScreenHeight);
    }
}
