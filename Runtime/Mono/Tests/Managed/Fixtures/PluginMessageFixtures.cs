using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTests.PluginMessages
{
    // Stands for a plugin's script side: records what it gets, and can make the plugin answer.
    public class CloudReceiver : MonoBehaviour
    {
        public static string log = "";
        public static int echoes;

        public static string TakeLog() { string taken = log; log = ""; return taken; }
        public static int TakeEchoes() { int taken = echoes; echoes = 0; return taken; }

        void Changed(object value)
        {
            log += "Changed(" + Describe(value) + ");";
        }

        // Answered by the plugin on this thread while the pass runs.
        void AskAgain(string value)
        {
            log += "AskAgain(" + value + ");";
            QueueFromPlugin("Cloud", "Changed", "answer");
        }

        // Answered from another thread of the plugin while the pass runs.
        void AskFromThread(string value)
        {
            log += "AskFromThread;";
            QueueFromPluginThread("Cloud", "Changed", "late");
        }

        // Never stops asking.
        void Echo(string value)
        {
            echoes++;
            QueueFromPlugin("Cloud", "Echo", value);
        }

        static string Describe(object value)
        {
            if (value == null)
                return "null";
            return value.GetType().FullName + ":" + value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void QueueFromPlugin(string objectName, string methodName, string message);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void QueueFromPluginThread(string objectName, string methodName, string message);
    }
}
