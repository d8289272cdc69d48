using System;
using System.Collections;
using KestuEngine;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        // A coroutine that yields null for ever.
        static IEnumerator YieldNullForEver()
        {
            while (true)
                yield return null;
        }

        public static IEnumerator NewEndlessRoutine()
        {
            return YieldNullForEver();
        }

        public static void Empty()
        {
        }

        // Debug.Log with the logger's filter dropping it.
        public static int DebugLogFiltered(int count)
        {
            LogType saved = Debug.logger.filter;
            Debug.logger.filter = LogType.Warning;
            for (int i = 0; i < count; i++)
                Debug.Log("dropped");
            Debug.logger.filter = saved;
            return count;
        }

        public static int DebugLogPassed(int count)
        {
            for (int i = 0; i < count; i++)
                Debug.Log("passed");
            return count;
        }

        public static int ConsoleWrite(int count)
        {
            System.IO.TextWriter output = Console.Out;
            for (int i = 0; i < count; i++)
                output.Write("passed");
            return count;
        }

        public static int ExecuteTasksEmpty(int count)
        {
            for (int i = 0; i < count; i++)
                KestuSynchronizationContext.ExecuteTasks();
            return count;
        }

        public static int TimeDeltaTime(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += Time.deltaTime;
            return (int)sum;
        }
    }
}
