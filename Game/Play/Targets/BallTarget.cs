using KestuEngine;

// Something a ball can meet; its hit sound is scheduled for the moment of contact.
public class BallTarget : MonoBehaviour
{
    public SoundCue hitCue;
}
