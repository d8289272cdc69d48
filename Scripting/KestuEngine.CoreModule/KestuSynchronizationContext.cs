using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;

namespace KestuEngine
{
    // The main thread's synchronisation context: work posted from any thread runs on the main
    // thread, drained once per frame in the player loop ("Update/ScriptRunDelayedTasks"), so
    // await continuations in scripts come back to the main thread.
    internal sealed class KestuSynchronizationContext : SynchronizationContext
    {
        const int kAwqInitialCapacity = 20;
        readonly List<WorkRequest> pendingQueue;
        readonly List<WorkRequest> frameBatch = new List<WorkRequest>(kAwqInitialCapacity);
        readonly int mainThreadId;
        int trackedCount = 0;

        KestuSynchronizationContext(int mainThreadId)
        {
            pendingQueue = new List<WorkRequest>(kAwqInitialCapacity);
            this.mainThreadId = mainThreadId;
        }

        KestuSynchronizationContext(List<WorkRequest> queue, int mainThreadId)
        {
            pendingQueue = queue;
            this.mainThreadId = mainThreadId;
        }

        public override void Send(SendOrPostCallback callback, object state)
        {
            if (mainThreadId == Thread.CurrentThread.ManagedThreadId)
            {
                callback(state);
                return;
            }
            using (ManualResetEvent waitHandle = new ManualResetEvent(false))
            {
                lock (pendingQueue)
                    pendingQueue.Add(new WorkRequest(callback, state, waitHandle));
                waitHandle.WaitOne();
            }
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            lock (pendingQueue)
                pendingQueue.Add(new WorkRequest(callback, state, null));
        }

        public override void OperationStarted()
        {
            Interlocked.Increment(ref trackedCount);
        }

        public override void OperationCompleted()
        {
            Interlocked.Decrement(ref trackedCount);
        }

        // Copies share the queue: work posted through any of them runs on the main thread.
        public override SynchronizationContext CreateCopy()
        {
            return new KestuSynchronizationContext(pendingQueue, mainThreadId);
        }

        void RunQueuedWork()
        {
            lock (pendingQueue)
            {
                frameBatch.AddRange(pendingQueue);
                pendingQueue.Clear();
            }
            // Work queued while the batch runs waits for the next pass.
            for (int i = 0; i < frameBatch.Count; ++i)
                frameBatch[i].Invoke();
            frameBatch.Clear();
        }

        bool HasPendingWork()
        {
            return pendingQueue.Count != 0 || trackedCount != 0;
        }

        internal static void InitializeSynchronizationContext()
        {
            if (SynchronizationContext.Current == null)
                SynchronizationContext.SetSynchronizationContext(new KestuSynchronizationContext(Thread.CurrentThread.ManagedThreadId));
        }

        internal static void ExecuteTasks()
        {
            KestuSynchronizationContext context = SynchronizationContext.Current as KestuSynchronizationContext;
            if (context != null)
                context.RunQueuedWork();
        }

        internal static bool ExecutePendingTasks(long millisecondsTimeout)
        {
            KestuSynchronizationContext context = SynchronizationContext.Current as KestuSynchronizationContext;
            if (context == null)
                return true;
            Stopwatch stopwatch = new Stopwatch();
            stopwatch.Start();
            while (context.HasPendingWork() && stopwatch.ElapsedMilliseconds <= millisecondsTimeout)
            {
                context.RunQueuedWork();
                Thread.Sleep(1);
                if (!context.HasPendingWork())
                    break;
            }
            return !context.HasPendingWork();
        }

        struct WorkRequest
        {
            readonly SendOrPostCallback callback;
            readonly object state;
            readonly ManualResetEvent m_WaitHandle;

            public WorkRequest(SendOrPostCallback callback, object state, ManualResetEvent waitHandle)
            {
                this.callback = callback;
                this.state = state;
                m_WaitHandle = waitHandle;
            }

            public void Invoke()
            {
                try
                {
                    callback(state);
                }
                catch (Exception exception)
                {
                    Debug.LogException(exception);
                }
                finally
                {
                    if (m_WaitHandle != null)
                        m_WaitHandle.Set();
                }
            }
        }
    }
}
