using System;

namespace KestuEngine
{
    // A script attached to a controller state or state machine; the engine marks classes deriving
    // from it when their script class is cached, and clones them per animator unless shared.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
    }

    // One instance of the behaviour serves every animator playing the controller.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }
}
