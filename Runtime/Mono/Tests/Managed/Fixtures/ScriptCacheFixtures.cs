// Script classes for the script record and method cache tests.
using System.Collections;
using KestuEngine;

namespace KestuTests.ScriptCache
{
    public class CoroutineStart : MonoBehaviour { IEnumerator Start() { yield break; } void Awake() {} }
    public class CoroutineUpdate : MonoBehaviour { IEnumerator Update() { yield break; } }
    public class UpdateWithParameter : MonoBehaviour { void Update(int value) {} }
    public class RenderImageOneParameter : MonoBehaviour { void OnRenderImage(object source) {} }
    public class RenderImageObjects : MonoBehaviour { void OnRenderImage(object source, object destination) {} }
    public class RenderImageWrongTypes : MonoBehaviour { void OnRenderImage(int source, object destination) {} }
    public class BaseUpdate : MonoBehaviour { protected void Update() {} void LateUpdate() {} }
    public class DerivedUpdate : BaseUpdate { new void Update() {} }
    public class StaticUpdate : MonoBehaviour { static void Update() {} }
    public class GenericBehaviour<T> : MonoBehaviour { void Update() {} }
    public class ClosedGeneric : GenericBehaviour<int> {}
    public abstract class AbstractBehaviour : MonoBehaviour {}
    public class PlainClass {}
    public class Asset : ScriptableObject { void OnEnable() {} }
    public class TwoParameterMessage : MonoBehaviour { void OnCollisionEnter2D(int a, int b) {} }
    public class ParameterOnPlainMessage : MonoBehaviour { void OnApplicationQuit(int a) {} }
    public class RefMessage : MonoBehaviour { void OnApplicationPause(ref bool paused) {} }
    public class OutMessage : MonoBehaviour { void OnApplicationPause(out bool paused) { paused = false; } }
    public class WrongMessageType : MonoBehaviour { void OnApplicationPause(int paused) {} }
    public class GoodMessages : MonoBehaviour { void OnApplicationPause(bool paused) {} void OnApplicationFocus(object focus) {} void OnApplicationQuit() {} }
    public class LevelLoaded : MonoBehaviour { void OnLevelWasLoaded(int level) {} }

    public class Outer
    {
        public class Inner : MonoBehaviour {}
    }
}

namespace KestuTests.ScriptCache.Deep
{
    public class Named : MonoBehaviour {}
}

public class GlobalNamed : MonoBehaviour {}
