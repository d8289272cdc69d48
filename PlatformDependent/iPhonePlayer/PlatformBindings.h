// The platform layer's internal-call units, registered through the platform layer's module
// declaration (iPhonePlayerRegistration.cpp).
#pragma once

// "KestuEngine.PlayerPrefs::..."
void RegisterPlayerPrefsBindings();
// "KestuEngine.TouchScreenKeyboard::..."
void RegisterTouchScreenKeyboardBindings();
// "KestuEngine.Application::get_platform" / "get_persistentDataPath" / "get_systemLanguage",
// "KestuEngine.SystemInfo::GetOperatingSystemFamily",
// "KestuEngine.iOS.Device::RequestStoreReview", the display sizes of "KestuEngine.Display", the clipboard of
// "KestuEngine.GUIUtility::get_systemCopyBuffer" / "set_systemCopyBuffer" and
// "KestuEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler".
void RegisterPlatformServicesBindings();
// "KestuEngine.Input::get_deviceOrientation".
void RegisterDeviceOrientationBindings();
