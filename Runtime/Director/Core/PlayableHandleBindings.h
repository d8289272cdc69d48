// The handle checks of the playable internal calls, and the internal calls of
// KestuEngine.Playables.PlayableHandle through which scripts test their handles.
#pragma once
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Passes a valid handle or the null handle; otherwise creates (does not raise) the
// ArgumentException "The Playable is invalid. It has either been Disposed or was never created.".
bool CheckPlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);
// As above, and the null handle fails with an ArgumentNullException "The Playable is null.".
bool CheckPlayableHandleNotNull(const HPlayable& handle, ScriptingExceptionPtr* exception);
// The System.Type of the playable's script class; null, with the exception, when the handle
// fails CheckPlayableHandleNotNull.
ScriptingObjectPtr GetPlayableTypeOfHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);

void RegisterPlayableHandleBindings();
