using KestuEngine;

// Follows a point fixed in another object's space, keeping its own depth.
public class OffsetFollower : MonoBehaviour
{
    public Transform followTarget;
    public Vector2 offset = Vector2.zero;

    void LateUpdate()
    {
        Follow();
    }

    public void Follow()
    {
        if (followTarget == null)
            return;
        Vector3 p = followTarget.TransformPoint(new Vector3(offset.x, offset.y, 0f));
        transform.position = new Vector3(p.x, p.y, transform.position.z);
    }
}
