using KestuEngine;

namespace KestuTests.Animation
{
    public class PlainBehaviour : MonoBehaviour
    {
    }

    public class StateWatcher : StateMachineBehaviour
    {
    }

    [SharedBetweenAnimators]
    public class SharedStateWatcher : StateMachineBehaviour
    {
    }
}
