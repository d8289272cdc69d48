// The internal calls of KestuEngine.MonoBehaviour (invocations by name, coroutines) and of
// KestuEngine.Coroutine.
#pragma once

void RegisterMonoBehaviourBindings();
