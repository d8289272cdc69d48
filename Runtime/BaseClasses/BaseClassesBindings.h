// The internal calls that need nothing above the base classes.
#pragma once

// Object, GameObject, Component and Behaviour (the component searches included), LayerMask and
// SortingLayer.
void RegisterBaseClassesBindings();
// DebugLogHandler, KestuLogWriter and Application.SetLogCallbackDefined, with the forwarder
// that hands the engine's log records to the scripts' log event.
void RegisterLogBindings();
