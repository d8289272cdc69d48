using KestuEngine;

// The controller's state behaviours: this scene only checks the state machine, so they do nothing.
public class MusicLayerController : StateMachineBehaviour {}
public class InteractiveMusicState : StateMachineBehaviour {}
public class MusicStopState : StateMachineBehaviour {}
