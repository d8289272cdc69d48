using KestuEngine;

// Reads the stored sorting of its game object's renderer against the project's layer list.
public class SortingProbe : MonoBehaviour
{
    void Start()
    {
        Renderer renderer = GetComponent<Renderer>();
        Debug.Log("Sorting: " + (renderer.sortingLayerID == SortingLayer.NameToID("Actors")) + " " + renderer.sortingOrder);
    }
}
