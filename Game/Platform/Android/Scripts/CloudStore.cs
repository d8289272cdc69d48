using KestuEngine;

namespace Platform.Android
{
    // The Android build keeps no cloud copy: the null store under the platform's own name.
    [CreateAssetMenu(menuName = "Platform/Android/CloudStore")]
    public class CloudStore : Platform.Null.CloudStore
    {
    }
}
