using KestuEngine;

// A part of a prefab that names another part of the same prefab.
public class PrefabPart : MonoBehaviour
{
    public string label = "none";
    public PrefabPart other;
}

// Instantiates a prefab the scene names, reads a prefab component the scene names directly, and
// calls the listeners its event stores.
public class PrefabCheck : MonoBehaviour
{
    public GameObject prefab;
    public PrefabPart detail;
    public KestuEngine.Events.KestuEvent onReady;

    // The event's listeners, one of each argument kind.
    public void Mark(string text) { Debug.Log("Listener Mark " + text); }
    public void Count(int n) { Debug.Log("Listener Count " + n); }
    public void Scale(float x) { Debug.Log("Listener Scale " + x.ToString("R")); }
    public void Toggle(bool on) { Debug.Log("Listener Toggle " + on); }
    public void Ping() { Debug.Log("Listener Ping"); }

    void Start()
    {
        GameObject made = (GameObject)Instantiate(prefab);
        PrefabPart body = made.GetComponent<PrefabPart>();
        Debug.Log("Made " + made.name + " on layer " + made.layer + " with " + made.transform.childCount + " child, body " + body.label +
                  " names " + body.other.label + " of the copy: " + (body.other.transform.parent == made.transform));
        onReady.Invoke();
        Debug.Log("Prefab part " + detail.label + " of " + detail.transform.parent.name + ", the prefab itself " + (detail.transform.parent.gameObject == prefab));
    }
}
