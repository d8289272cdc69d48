#include <gtest/gtest.h>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
// The binary's suites register every class; this one also loads the modules.
const TestModules kScaleRecordModules = {.loadModules = true};
}

// Loading the GI module hands the dynamic-resolution records the current quality level's vSync
// count.
TEST(ScalableBufferManager, ScaleRecordsCarryTheQualityLevelsVSyncCount)
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    SetUpTestModules(kScaleRecordModules);
    QualitySettings* settings = ProduceObject<QualitySettings>();
    ASSERT_NE(nullptr, settings);
    settings->GetLevels().clear();
    settings->GetLevels().push_back(QualitySettings::GetDefaultLevel(0));
    settings->GetCurrent().vSyncCount = 3;
    Object* previous = GetManagerPtrFromContext(kQualitySettings);
    SetManagerPtrInContext(kQualitySettings, settings);
    ScalableBufferManager manager;
    EXPECT_EQ(3, manager.NextScaleRecord()->vSyncCount);
    settings->GetCurrent().vSyncCount = 0;
    EXPECT_EQ(0, manager.NextScaleRecord()->vSyncCount);
    SetManagerPtrInContext(kQualitySettings, previous);
    DestroySingleObject(settings);
}
