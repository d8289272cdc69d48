using KestuEngine;

// A script class that is no behaviour: a description may not put it on a game object.
public class NotABehaviour : ScriptableObject
{
    public int value;
}
