// Sprites and 2D rendering: the sprite asset, sprite atlases, the sprite and trail renderers and
// their internal calls, and the sorting-group system of the player loop.
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasBindings.h"
#include "Runtime/2D/SpriteBindings.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration k2DModule = {
    .name = "2D",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses", "Graphics"},
    .classes = {
        DeclareClass<Sprite>("Sprite"),
        DeclareClass<SpriteAtlas>("SpriteAtlas"),
        DeclareClass<SpriteRenderer>("SpriteRenderer"),
        DeclareClass<TrailRenderer>("TrailRenderer"),
    },
    .internalCalls = {&RegisterSpriteRendererBindings, &RegisterSpriteAtlasBindings},
    .playerLoop = {{"PostLateUpdate/SortingGroupsUpdate", &SortingGroupManager::Update}},
};
KESTU_REGISTER_MODULE_DECLARATION(k2DModule);
