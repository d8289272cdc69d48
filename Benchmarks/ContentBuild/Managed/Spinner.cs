using KestuEngine;

// The benchmark scene's behaviour: a few fields of common kinds, all set by the description.
public class Spinner : MonoBehaviour
{
    public float speed = 1;
    public Vector3 axis;
    public string label;
    public int[] phases;
}
