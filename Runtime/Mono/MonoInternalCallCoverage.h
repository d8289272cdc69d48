// The runtime's own message for a missing internal call does not name the call, so the
// start-up reports every internal-call method of an assembly that has no registered native
// function, by the full signature text the runtime resolves
// ("KestuEngine.Transform::get_position_Injected(KestuEngine.Vector3&)").
#pragma once
#include <cstddef>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

// The full signature text of a method: namespace, classes joined by "/", "::", the method
// name and the parameter types in parentheses.
basic_string GetInternalCallSignature(ScriptingMethodPtr method);
// Logs one error per unregistered internal call of the image and binds it to a raiser of
// System.MissingMethodException whose message is the signature; returns how many there were. The
// calls of the classes whose native objects the engine does not build yet (textures, render
// textures, materials, meshes, GUI layers; canvases, canvas groups and renderers, the
// rect-transform utility; fonts, text generators, text meshes) are known gaps: they are summed up
// in one log line per kind instead, and not counted.
size_t ReportUnregisteredInternalCalls(ScriptingImagePtr image);
// Whether the report logs (on by default): a process that only looks at script classes, such as
// the content builder, binds the raisers without the player's start-up lines.
void SetUnregisteredInternalCallsLogged(bool logged);
// A registration made after the report replaces the raisers of the signatures it covers (the
// name itself, or the name with any parameter list). Called by the runtime's registration.
void RebindUnboundInternalCalls(const char* name, const void* function);
