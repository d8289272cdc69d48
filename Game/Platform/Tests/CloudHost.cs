using KestuEngine;

namespace PlatformTests
{
    // What the test host puts back after every test (CloudTestControls.cpp calls it).
    public static class CloudHost
    {
        // Once the receiver's class has made its receiver (its first use in the process), the
        // application keeps one for good: the host's cleanup destroyed the one the test had.
        public static void EnsureReceiver()
        {
            CloudVendorUtility.Manager.EnsureExists<Platform.iOS.CloudManager>();
        }
    }
}
