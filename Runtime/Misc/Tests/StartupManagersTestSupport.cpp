#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace startuptest
{
namespace
{
template<int32_t BaseClassID, class StandIn = BuiltinAssetStandIn<BaseClassID>>
void RegisterStandIn(const char* name)
{
    TypeRegistrationDesc desc;
    desc.init.base = FindTypeByClassID(BaseClassID);
    desc.init.factory = &ProduceClassInstance<StandIn>;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.module = "Core";
    desc.init.classID = 1000000 + BaseClassID;
    desc.init.size = int32_t(sizeof(StandIn));
    desc.type = &StandIn::s_TypeRecord;
    RegisterTypeInGlobalRegistry(desc);
}
}

void RegisterStartupTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterAllClasses();
    RegisterStandIn<28>("Texture2DStandIn");
    RegisterStandIn<21>("MaterialStandIn");
    RegisterStandIn<128>("FontStandIn");
    RegisterStandIn<213>("SpriteStandIn");
    RegisterStandIn<104, LevelManagerStandIn<104>>("RenderSettingsStandIn");
    RegisterStandIn<157, LevelManagerStandIn<157>>("LightmapSettingsStandIn");
    GetTypeRegistry().InitializeAllTypes();
    ManagerTable::InitializeClasses();
}

const TypeRecord* StandInType(int32_t baseClassID)
{
    switch (baseClassID)
    {
        case 28: return &BuiltinAssetStandIn<28>::s_TypeRecord;
        case 21: return &BuiltinAssetStandIn<21>::s_TypeRecord;
        case 128: return &BuiltinAssetStandIn<128>::s_TypeRecord;
        case 213: return &BuiltinAssetStandIn<213>::s_TypeRecord;
        case 104: return &LevelManagerStandIn<104>::s_TypeRecord;
        case 157: return &LevelManagerStandIn<157>::s_TypeRecord;
        default: return nullptr;
    }
}
}
