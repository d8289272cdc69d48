// The platform layer's internal-call units (PlatformDependent/ implements them); start-up
// registers them with the engine's own bindings.
#pragma once

// "KestuEngine.PlayerPrefs::..."
void RegisterPlayerPrefsBindings();
// "KestuEngine.TouchScreenKeyboard::..."
void RegisterTouchScreenKeyboardBindings();
// "KestuEngine.iOS.Device::RequestStoreReview", the clipboard of
// "KestuEngine.GUIUtility::get_systemCopyBuffer" / "set_systemCopyBuffer" and
// "KestuEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler".
void RegisterPlatformServicesBindings();
