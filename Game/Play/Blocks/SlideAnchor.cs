using KestuEngine;

// An end point of a sliding block's track: a sibling of the block under the same parent.
public class SlideAnchor : MonoBehaviour
{
}
