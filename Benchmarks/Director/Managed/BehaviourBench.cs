using KestuEngine.Playables;

namespace KestuBench.Director
{
    public delegate void FrameCall(Playable playable, BehaviourFrameInfo info);

    // The behaviour the graph calls, and the same method as a delegate for the anchor.
    public class CountingBehaviour : PlayableBehaviour
    {
        public static int Count;

        public override void PrepareFrame(Playable playable, BehaviourFrameInfo info) { Count++; }

        public static int TakeCount()
        {
            int count = Count;
            Count = 0;
            return count;
        }

        public static FrameCall MakeDelegate() { return new CountingBehaviour().PrepareFrame; }
    }
}
