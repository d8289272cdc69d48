using KestuEngine;

// Marks an object that stops a sliding block meeting it.
public class SlideBlocker : MonoBehaviour
{
}
