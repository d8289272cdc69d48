// The internal calls of KestuEngine.MonoBehaviour (invocations by name, coroutines, the script's
// class name) and of KestuEngine.Coroutine.
#pragma once

void RegisterMonoBehaviourBindings();
