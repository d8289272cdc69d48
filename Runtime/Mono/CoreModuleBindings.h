// The native bodies of the core module's object, game-object, component and behaviour internal
// calls ("KestuEngine.GameObject::GetComponent" and the rest), and their registration.
//
// Every body follows one form: an instance body tests its receiver first (a null wrapper or
// one whose native object is gone raises NullReferenceException with an empty message);
// strings are converted only when read; booleans cross as one byte; value types of "_Injected"
// calls by pointer. A body that owns native temporaries computes in an inner function that
// reports its exception through an out-parameter, and raises it from a thin outer function
// with nothing alive, because raising unwinds native frames without running destructors.
#pragma once

void RegisterCoreModuleBindings();
