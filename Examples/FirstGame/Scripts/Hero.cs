using KestuEngine;

// Walks its object with the arrow keys (or W, A, S and D) at a steady speed.
public class Hero : MonoBehaviour
{
    // World units a second.
    public float speed = 3.75f;

    void Update()
    {
        Vector3 direction = new Vector3(Input.GetAxisRaw("Horizontal"), Input.GetAxisRaw("Vertical"), 0);
        transform.position += direction * speed * Time.deltaTime;
    }
}
