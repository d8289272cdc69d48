using KestuEngine;

// Says which scene it lights, so the run shows whose bundle was played.
public class Lamp : MonoBehaviour
{
    void Start()
    {
        Debug.Log("Lamp lit in " + gameObject.scene.name);
    }
}
