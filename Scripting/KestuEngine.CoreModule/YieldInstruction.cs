using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The base of the objects a coroutine yields to ask for a particular wait.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // A running coroutine as scripts hold it. Only the native side creates these; native code
    // reads m_Ptr at byte 16.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        private Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine(m_Ptr);
        }

        // Runs on the finaliser thread: the native side queues the release to the main thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ReleaseCoroutine(IntPtr ptr);
    }

    // Resumes the coroutine after the given seconds of game time; native code reads the field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // The base of scripted waits: the scheduler runs it as a nested coroutine, which goes on
    // while keepWaiting is true.
    public abstract class KeepWaitingInstruction : IEnumerator
    {
        public abstract bool keepWaiting { get; }

        public object Current
        {
            get { return null; }
        }

        public bool MoveNext()
        {
            return keepWaiting;
        }

        public void Reset()
        {
        }
    }

    // Waits the given seconds of real time; the deadline is taken at the first poll, and the
    // same instance may be yielded again once it has finished.
    public class WaitForSecondsRealtime : KeepWaitingInstruction
    {
        float m_WaitTime;
        float m_WaitUntil = -1;

        public WaitForSecondsRealtime(float time)
        {
            m_WaitTime = time;
        }

        public float waitTime
        {
            get { return m_WaitTime; }
            set { m_WaitTime = value; }
        }

        public override bool keepWaiting
        {
            get
            {
                if (m_WaitUntil < 0)
                    m_WaitUntil = Time.realtimeSinceStartup + m_WaitTime;
                bool wait = Time.realtimeSinceStartup < m_WaitUntil;
                if (!wait)
                    m_WaitUntil = -1;
                return wait;
            }
        }
    }

    // Resumes the coroutine after the next fixed update.
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // Resumes the coroutine once the frame is complete.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // An engine operation that runs over several frames; native code reads m_Ptr at byte 16.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
#pragma warning disable 0649, 0169
        internal IntPtr m_Ptr;
        private Action<AsyncOperation> m_completeCallback;
#pragma warning restore 0649, 0169

        ~AsyncOperation()
        {
            InternalDestroy(m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void InternalDestroy(IntPtr ptr);

        // Called by the engine when the operation completes.
        internal void InvokeCompletionEvent()
        {
            Action<AsyncOperation> callback = m_completeCallback;
            m_completeCallback = null;
            if (callback != null)
                callback(this);
        }
    }
}

namespace KestuEngine
{
    // A wait written in script: a coroutine that yields it resumes in the first frame in which
    // keepWaiting reads false (the coroutine runner treats it as a nested enumerator).
    public abstract class CustomYieldInstruction : IEnumerator
    {
        public abstract bool keepWaiting { get; }

        public object Current { get { return null; } }

        public bool MoveNext()
        {
            return keepWaiting;
        }

        public virtual void Reset()
        {
        }
    }
}
