using KestuEngine;

// A part of a prefab that names another part of the same prefab.
public class PrefabPart : MonoBehaviour
{
    public string label = "none";
    public PrefabPart other;
}

// Instantiates a prefab the scene names, and reads a prefab component the scene names directly.
public class PrefabCheck : MonoBehaviour
{
    public GameObject prefab;
    public PrefabPart detail;

    void Start()
    {
        GameObject made = (GameObject)Instantiate(prefab);
        PrefabPart body = made.GetComponent<PrefabPart>();
        Debug.Log("Made " + made.name + " on layer " + made.layer + " with " + made.transform.childCount + " child, body " + body.label +
                  " names " + body.other.label + " of the copy: " + (body.other.transform.parent == made.transform));
        Debug.Log("Prefab part " + detail.label + " of " + detail.transform.parent.name + ", the prefab itself " + (detail.transform.parent.gameObject == prefab));
    }
}
