// Test doubles of the sprite atlas bodies until the engine's atlas manager takes their calls: an
// atlas is a fake native object with a name; registering one notes it and answers the way the
// manager does once it has bound the waiting sprites, by raising the atlas-registered event.
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
std::string NameOf(ScriptingObjectPtr atlas)
{
    Object* native = ScriptingObjectToNative<Object>(atlas);
    return native != nullptr ? std::string(native->GetName()) : std::string("null");
}

// Test hook: a new atlas of that name.
ScriptingObjectPtr Graphics_NewSpriteAtlas(ScriptingStringPtr name)
{
    ScriptingObjectPtr atlas = ScriptingObjectNew(FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine.Z2I", "SpriteAtlas"));
    InstanceIDMapFind(BindFakeNativeObject(atlas))->SetName(ScriptingStringToUTF8(name).c_str());
    return atlas;
}

void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    RecordFakeCall("SpriteAtlasManager.Register(" + NameOf(atlas) + ")");
    if (ScriptingObjectToNative<Object>(atlas) == nullptr)
        return;
    ScriptingInvocation invocation(GetCoreScriptingClasses().spriteAtlasManagerPostRegisteredAtlas);
    invocation.Arguments().AddObject(atlas);
    ScriptingExceptionPtr exception = nullptr; // logged by the invocation
    invocation.Invoke(&exception);
}

ScriptingBool SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    if (ScriptingObjectToNative<Object>(self) == nullptr)
        RaiseNullReferenceExceptionEmpty();
    RecordFakeCall("SpriteAtlas.CanBindTo(" + NameOf(self) + "," + NameOf(sprite) + ")");
    return false;
}

// The sprite's texture-rectangle reader, which a tightly packed sprite must not reach.
[[maybe_unused]] const bool s_TextureRectCounted = CountManagedCalls("KestuEngine.Sprite:GetTextureRect");

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kSpriteAtlasFakes[] = {
    FAKE("KestuTest.Graphics::NewSpriteAtlas", Graphics_NewSpriteAtlas),
    FAKE("KestuEngine.Z2I.SpriteAtlasManager::Register", SpriteAtlasManager_Register),
    FAKE("KestuEngine.Z2I.SpriteAtlas::CanBindTo", SpriteAtlas_CanBindTo),
};
ManagedFakeFamily s_SpriteAtlasFakes("sprite atlases", kSpriteAtlasFakes);
}
