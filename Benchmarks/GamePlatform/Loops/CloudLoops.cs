// The cloud binding's rows of kestu_bench_platform: a text read through the native plugin
// (UTF-8 both ways, the plugin's copy freed by the binding), its two anchors (an empty P/Invoke
// into the same executable and an empty internal call), and the vendor kit's JSON reading a
// document list.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace PlatformBench
{
    public static class CloudLoops
    {
        [DllImport("__Internal")] static extern int KestuBenchCloudEmpty(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int EmptyInternalCall(int value);

        static string documents;

        public static int PrepareCloud(string documentList)
        {
            documents = documentList;
            Platform.iOS.CloudBinding.SetString("a saved level", "bench-text");
            string read = Platform.iOS.CloudBinding.GetString("bench-text");
            return read == "a saved level" ? 1 : 0;
        }

        public static int GetString(int count)
        {
            int length = 0;
            for (int i = 0; i < count; i++)
                length += Platform.iOS.CloudBinding.GetString("bench-text").Length;
            return length;
        }

        public static int EmptyPInvoke(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += KestuBenchCloudEmpty(i);
            return sum;
        }

        public static int InternalCall(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += EmptyInternalCall(i);
            return sum;
        }

        public static int DocumentList(int count)
        {
            int items = 0;
            for (int i = 0; i < count; i++)
            {
                List<object> list = CloudVendorUtility.Json.DecodeList(documents);
                items += list != null ? list.Count : -1;
            }
            return items;
        }
    }
}
