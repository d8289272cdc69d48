using KestuEngine;

// Keeps its object upright under a rotating parent.
public class RotationReset : MonoBehaviour
{
    void Start()
    {
        Apply();
    }

    void LateUpdate()
    {
        Apply();
    }

    public void Apply()
    {
        transform.rotation = Quaternion.identity;
    }
}
