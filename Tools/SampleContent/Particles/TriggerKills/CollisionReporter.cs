using KestuEngine;

// Prints the particle messages its game object receives, with the frame they arrive in.
public class CollisionReporter : MonoBehaviour
{
    void OnParticleCollision(GameObject other)
    {
        Debug.Log(name + " OnParticleCollision " + other.name + " " + Time.frameCount);
    }

    void OnParticleSystemStopped()
    {
        Debug.Log(name + " OnParticleSystemStopped " + Time.frameCount);
    }
}
