using KestuEngine;

// Puts its object under one finger of the screen, keeping its depth.
public class TouchDragFollower : MonoBehaviour
{
    public int touchIndex;

    void Update()
    {
        if (touchIndex < Input.touchCount)
            MoveToScreenPoint(Input.GetTouch(touchIndex).position);
    }

    public void MoveToScreenPoint(Vector2 p)
    {
        Camera camera = Camera.main;
        if (camera == null)
            return;
        Vector3 w = camera.ScreenToWorldPoint(new Vector3(p.x, p.y, 0f));
        transform.position = new Vector3(w.x, w.y, transform.position.z);
    }
}
