using System;
using KestuEngine;
using KestuEngine.Events;

// Resumes a coroutine in the first frame in which the source's value has reached the target.
public class WaitUntilReached<T> : CustomYieldInstruction where T : IComparable<T>
{
    readonly Func<T> source;
    readonly T target;

    public WaitUntilReached(Func<T> source, T target)
    {
        this.source = source;
        this.target = target;
    }

    public override bool keepWaiting { get { return source().CompareTo(target) < 0; } }
}

// An engine event with one bool argument, for serialized listeners.
[Serializable]
public class BoolEvent : KestuEvent<bool>
{
}
