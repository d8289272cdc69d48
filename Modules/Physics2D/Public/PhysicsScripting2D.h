// The internal calls through which scripts step a 2D physics scene, read the settings they need,
// put the 2D queries and move rigid bodies (KestuEngine.Physics2D, KestuEngine.PhysicsScene2D,
// KestuEngine.Rigidbody2D). A scene crosses as its handle; results arrays are filled in place,
// at most their length; a Rigidbody2D call whose receiver is null or destroyed raises
// NullReferenceException. Refusals of the native operations stay warnings with default results.
#pragma once

void RegisterPhysics2DBindings();
