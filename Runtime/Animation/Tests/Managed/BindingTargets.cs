using KestuEngine;

namespace KestuTests.Animation
{
    [System.Serializable]
    public struct Gains
    {
        public float low;
        public float high;
    }

    // Script fields that clips animate.
    public class Animated : MonoBehaviour
    {
        public float speed = 1.0f;
        public bool visible;
        public int count;
        public Mood mood;
        public Gains gains;
        public double precise;
        public Transform target;
        public Transform other;
        public string label;
    }

    // The same fields with one more in front, as after an edit and a reload.
    public class AnimatedShifted : MonoBehaviour
    {
        public float inserted;
        public float speed = 1.0f;
        public bool visible;
        public int count;
        public Mood mood;
        public Gains gains;
        public double precise;
        public Transform target;
        public Transform other;
        public string label;
    }

    // Two references a clip swaps together; counts the animation's notifications that they
    // changed.
    public class ReferenceSwap : MonoBehaviour
    {
        public Transform target;
        public Transform other;
        public int applied;

        void OnDidApplyAnimationProperties()
        {
            applied++;
        }
    }
}
