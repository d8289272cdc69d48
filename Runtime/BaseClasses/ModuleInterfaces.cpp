#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
IIMGUIModule* s_IMGUI = nullptr;
TextRenderingModule* s_TextRendering = nullptr;
IAnimation* s_Animation = nullptr;
IWind* s_Wind = nullptr;
ParticlesModule* s_ParticleSystem = nullptr;
PhysicsManager2D* s_PhysicsManager2D = nullptr;
UI::CanvasManager* s_CanvasManager = nullptr;
VideoManager* s_VideoManager = nullptr;
IAudio* s_Audio = nullptr;
GIModule* s_GIModule = nullptr;
NetworkTransportModule* s_NetworkTransport = nullptr;
}

IIMGUIModule* GetIIMGUI() { return s_IMGUI; }
void SetIIMGUI(IIMGUIModule* module) { s_IMGUI = module; }
TextRenderingModule* GetTextRenderingModuleInterface() { return s_TextRendering; }
void SetTextRenderingModuleInterface(TextRenderingModule* module) { s_TextRendering = module; }
IAnimation* GetIAnimation() { return s_Animation; }
void SetIAnimation(IAnimation* module) { s_Animation = module; }
IWind* GetIWind() { return s_Wind; }
void SetIWind(IWind* module) { s_Wind = module; }
ParticlesModule* GetIParticleSystem() { return s_ParticleSystem; }
void SetIParticleSystem(ParticlesModule* module) { s_ParticleSystem = module; }
PhysicsManager2D* GetPhysicsManager2D() { return s_PhysicsManager2D; }
void SetPhysicsManager2D(PhysicsManager2D* manager) { s_PhysicsManager2D = manager; }
void SetCanvasManager(UI::CanvasManager* manager) { s_CanvasManager = manager; }
void SetVideoManager(VideoManager* manager) { s_VideoManager = manager; }
IAudio* GetIAudio() { return s_Audio; }
void SetIAudio(IAudio* module) { s_Audio = module; }
GIModule* GetGIModule() { return s_GIModule; }
void SetGIModule(GIModule* module) { s_GIModule = module; }
void SetNetworkTransportModule(NetworkTransportModule* module) { s_NetworkTransport = module; }

AssetBundleModule* GetAssetBundleModuleInterface() { return nullptr; }
VRModule* GetVRModule() { return nullptr; }
PhysicsModule* GetPhysicsModuleInterface() { return nullptr; }
PhysicsQueryModule* GetPhysicsQueryInterface() { return nullptr; }
OptionalRenderModule* GetOptionalRenderModuleInterface() { return nullptr; }
CullingModule* GetCullingModuleInterface() { return nullptr; }
