using KestuEngine;

// Keeps the device's screen awake while the component is enabled.
public class KeepScreenOn : MonoBehaviour
{
    public const int NeverSleep = -1;
    public const int SystemSetting = -2;

    void OnEnable()
    {
        Keep();
    }

    void OnDisable()
    {
        Release();
    }

    public void Keep()
    {
        Screen.sleepTimeout = NeverSleep;
    }

    public void Release()
    {
        Screen.sleepTimeout = SystemSetting;
    }
}
