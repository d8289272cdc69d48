using KestuEngine;

// Emits one white particle of size 0.5 at the system's origin (local simulation: it moves with the
// system), then moves the system out of every view at frame 3 and back to (0.75, -0.5) at frame 6,
// logging the visibility messages its renderer gets.
public class CulledMover : MonoBehaviour
{
    void Start()
    {
        var system = GetComponent<ParticleSystem>();
        var particle = new ParticleSystem.Particle();
        particle.position = Vector3.zero;
        particle.velocity = Vector3.zero;
        particle.startSize = 0.5f;
        particle.startColor = new Color32(255, 255, 255, 255);
        particle.startLifetime = 100;
        particle.remainingLifetime = 100;
        system.Emit(particle);
    }

    void Update()
    {
        if (Time.frameCount == 3)
            transform.position = new Vector3(100, 0, 0);
        if (Time.frameCount == 6)
            transform.position = new Vector3(0.75f, -0.5f, 0);
    }

    void OnBecameVisible() { Debug.Log("became visible at " + Time.frameCount); }
    void OnBecameInvisible() { Debug.Log("became invisible at " + Time.frameCount); }
}
