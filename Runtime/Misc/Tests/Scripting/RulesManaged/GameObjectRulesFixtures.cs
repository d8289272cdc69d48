// Script classes for the game-object rules: requirements on scripts and engine classes, and a
// class that allows one instance per game object.
using KestuEngine;

namespace KestuTests.Rules
{
    public class Plain : MonoBehaviour
    {
    }

    public class Helper : MonoBehaviour
    {
    }

    [RequiredComponent(typeof(Helper))]
    public class NeedsHelper : MonoBehaviour
    {
    }

    [RequiredComponent(typeof(Transform))]
    public class NeedsTransform : MonoBehaviour
    {
    }

    // Unlisted has no script asset: the requirement is skipped.
    [RequiredComponent(typeof(Unlisted))]
    public class NeedsUnlisted : MonoBehaviour
    {
    }

    public class Unlisted : MonoBehaviour
    {
    }

    [DisallowMultipleComponent]
    public class Single : MonoBehaviour
    {
    }

    public class SingleDerived : Single
    {
    }
}
