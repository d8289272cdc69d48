// The XR frame hooks: nine callback lists that XR code registers into, invoked from the player
// loop's XR systems, the player core's three XR hook slots and the pause list. Main thread only.
#pragma once
#include "Runtime/Utilities/CallbackArray.h"

struct XRUpdateCallbacks
{
    XRUpdateCallbacks();
    ~XRUpdateCallbacks();

    CallbackArray<> earlyUpdateA;   // 0: "Initialization/XREarlyUpdate", first
    CallbackArray<> earlyUpdateB;   // 1: the same system, after list 0
    CallbackArray<> update;         // 2: "EarlyUpdate/XRUpdate"
    CallbackArray<> fixedUpdate;    // 3: "FixedUpdate/XRFixedUpdate"
    CallbackArray<> frameStart;     // 4: the player core's frame-started hook
    CallbackArray<> frameComplete;  // 5: the frame-complete hook
    CallbackArray<> afterPresent;   // 6: the post-present hook
    CallbackArray<bool> pause;      // 7: the player's pause state changed
    CallbackArray<> afterGpuSync;   // 8: at frame start, before list 4, only when it has entries

    // What frame start does before list 8: wait for the graphics jobs of the present point.
    // Replaceable so the wait can be observed.
    void (*gpuSync)();

    static void InvokeEarlyUpdate();
    static void InvokeUpdate();
    static void InvokeFixedUpdate();
    static void InvokeFrameStart();
    static void InvokeFrameComplete();
    static void InvokeAfterPresent();
    static void InvokePause(bool paused);
};

// Created at engine initialisation (before every other XR object) and destroyed at clean-up;
// created on first use if asked earlier.
XRUpdateCallbacks& GetXRUpdateCallbacks();
XRUpdateCallbacks* GetXRUpdateCallbacksIfExists();
