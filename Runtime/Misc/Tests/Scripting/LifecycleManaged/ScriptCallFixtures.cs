// Behaviours for script calls with converted arguments, invocations by name and coroutines.
using System;
using System.Collections;
using System.Globalization;
using KestuEngine;
using Probe = KestuTest.Probe;

namespace KestuTests.Lifecycle
{
    public class Receiver : MonoBehaviour
    {
        void TakeDouble(double value) { Probe.Record("double " + value.ToString("R", CultureInfo.InvariantCulture)); }
        void TakeInt(int value) { Probe.Record("int " + value); }
        void TakeFloat(float value) { Probe.Record("float " + value.ToString("R", CultureInfo.InvariantCulture)); }
        void TakeLong(long value) { Probe.Record("long " + value); }
        void TakeString(string value) { Probe.Record("string " + value); }
        void TakeTwo(int a, int b) { Probe.Record("two"); }
        IEnumerator Routine(int count)
        {
            Probe.Record("routine " + count);
            yield return null;
            Probe.Record("routine resumed");
        }
        void Throws(int value) { throw new InvalidOperationException("call failed"); }
    }

    public class Messages : MonoBehaviour
    {
        void OnApplicationPause(bool paused) { Probe.Record("pause " + paused); }
        void OnAnimatorIK(int layer) { Probe.Record("ik " + layer); }
        IEnumerator OnWillRenderObject() { Probe.Record("render"); yield return null; Probe.Record("render resumed"); }
    }

    public class Invoker : MonoBehaviour
    {
        void A() { Probe.Record("A"); }
        void B() { Probe.Record("B"); }
        void C() { Probe.Record("C"); }

        public void Schedule()
        {
            InvokeRepeating("A", 0.0f, 0.0f);
            InvokeRepeating("B", 0.1f, 0.1f);
            InvokeRepeating("C", 0.1f, 0.1f);
            Probe.Record("invoking " + IsInvoking() + " " + IsInvoking("A") + " " + IsInvoking("X"));
        }

        public void CancelB()
        {
            CancelInvoke("B");
            Probe.Record("after cancel " + IsInvoking("B") + " " + IsInvoking("C"));
        }

        public void CancelAll()
        {
            CancelInvoke();
            Probe.Record("after cancel all " + IsInvoking());
        }

        public void BadRates()
        {
            foreach (float rate in new float[] { 0.00001f, -1.0f, float.NaN })
            {
                try
                {
                    InvokeRepeating("A", 100.0f, rate);
                    Probe.Record("accepted");
                }
                catch (KestuException)
                {
                    Probe.Record("refused");
                }
            }
            CancelInvoke();
        }
    }

    public class Routines : MonoBehaviour
    {
        Coroutine m_Shared;

        IEnumerator NullYield() { Probe.Record("n0"); yield return null; Probe.Record("n1"); }
        IEnumerator NaNWait() { Probe.Record("nan0"); yield return new WaitForSeconds(float.NaN); Probe.Record("nan1"); }
        IEnumerator Seconds() { yield return new WaitForSeconds(0.5f); Probe.Record("seconds"); }
        IEnumerator Fixed() { yield return new WaitForFixedUpdate(); Probe.Record("fixed"); }
        IEnumerator EndOfFrame() { yield return new WaitForEndOfFrame(); Probe.Record("end of frame"); }
        IEnumerator Nothing() { Probe.Record("nothing"); yield break; }
        IEnumerator Loop() { while (true) { Probe.Record("loop"); yield return null; } }
        IEnumerator Outer() { Probe.Record("outer"); yield return Inner(); Probe.Record("outer resumed"); }
        IEnumerator Inner() { yield return null; Probe.Record("inner"); }
        IEnumerator Long() { yield return null; yield return null; Probe.Record("long done"); }
        IEnumerator Waiter(string name) { yield return m_Shared; Probe.Record(name + " resumed"); }
        IEnumerator Throwing() { yield return null; throw new InvalidOperationException("step failed"); }

        public void StartWaiters()
        {
            m_Shared = StartCoroutine(Long());
            StartCoroutine(Waiter("w1"));
            StartCoroutine(Waiter("w2"));
        }

        public void WaitForFinished()
        {
            Coroutine done = StartCoroutine(Nothing());
            Probe.Record(done == null ? "null" : "running");
            m_Shared = null;
            StartCoroutine(Waiter("after finished"));
        }

        public void StartTwoLoops() { StartCoroutine("Loop"); StartCoroutine("Loop"); }
        public void StopLoops() { StopCoroutine("Loop"); }
        public void StartByEnumerator() { Probe.Record(StartCoroutine(NullYield()) == null ? "null" : "started"); }
        public void StartMissing() { Probe.Record(StartCoroutine("Missing") == null ? "null" : "started"); }
        public void StartAndStopLoop()
        {
            IEnumerator loop = Loop();
            StartCoroutine(loop);
            StopCoroutine(loop);
            Coroutine second = StartCoroutine(Loop());
            StopCoroutine(second);
        }
    }

    public static class CoroutineGarbage
    {
        public static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
