// Optional engine modules are reached through global interface pointers: a module stores its
// interface when it initialises and clears it before it shuts down; every user reads the
// pointer and skips the feature when it is null. The core thus never links against optional
// modules. No locking and no counting: the module that stores an interface owns it.
#pragma once

class IIMGUIModule;
class TextRenderingModule;
class IAnimation;
class IWind;
class ParticlesModule;
class PhysicsManager2D;
class VideoManager;
class IAudio;
class GIModule;
class NetworkTransportModule;
class AssetBundleModule;
class VRModule;
class PhysicsModule;
class PhysicsQueryModule;
class OptionalRenderModule;
class CullingModule;
namespace UI { class CanvasManager; }

IIMGUIModule* GetIIMGUI();
void SetIIMGUI(IIMGUIModule* module);
TextRenderingModule* GetTextRenderingModuleInterface();
void SetTextRenderingModuleInterface(TextRenderingModule* module);
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);
IWind* GetIWind();
void SetIWind(IWind* module);
ParticlesModule* GetIParticleSystem();
void SetIParticleSystem(ParticlesModule* module);
PhysicsManager2D* GetPhysicsManager2D();
void SetPhysicsManager2D(PhysicsManager2D* manager);
// Stored for the canvas and video modules; nothing reads them.
void SetCanvasManager(UI::CanvasManager* manager);
void SetVideoManager(VideoManager* manager);
IAudio* GetIAudio();
void SetIAudio(IAudio* module);
GIModule* GetGIModule();
void SetGIModule(GIModule* module);
// Stored for the network transport; nothing reads it.
void SetNetworkTransportModule(NetworkTransportModule* module);

// Modules this player never has: always null.
AssetBundleModule* GetAssetBundleModuleInterface();
VRModule* GetVRModule();
PhysicsModule* GetPhysicsModuleInterface();
PhysicsQueryModule* GetPhysicsQueryInterface();
OptionalRenderModule* GetOptionalRenderModuleInterface();
CullingModule* GetCullingModuleInterface();
