using KestuEngine;

// Names a material before the canvases do, so that it is the one loaded first.
public class MaterialHolder : MonoBehaviour
{
    public Material held;
}
