using KestuEngine;

public class Mover : MonoBehaviour
{
    public float speed = 1;
    void Start() { Debug.Log("Mover speed " + speed); }
}
