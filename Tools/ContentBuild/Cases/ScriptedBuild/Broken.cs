using KestuEngine;

public class Broken : MonoBehaviour
{
    public float speed = ;
}
