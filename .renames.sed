# Renames of the consolidation, one per line. Apply from the tree root to every tracked source:
#   git ls-files -z -- '*.h' '*.cpp' '*.inl' '*.txt' '*.cmake' '*.md' '*.cs' | xargs -0 sed -i -f .renames.sed
# Every line is idempotent (running the script twice changes nothing the second time).

# Persistent manager: one name per entry point (forwarders removed).
s/\bGetOrLoadObject\b/LoadObject/g
s/\bFindThreadedLoadedObject\b/FindCompletedThreadedObject/g
# ReadObject(id) of the persistent manager is LoadObjectThreaded(id, kLockNone). A call has one
# argument; SerializedFile::ReadObject (six arguments) keeps its name.
s/->ReadObject(\([^,()]*\))/->LoadObjectThreaded(\1, kLockNone)/g
s/\bObject\* \([A-Za-z]*::\)\{0,1\}ReadObject(int32_t\( [A-Za-z]*\)\{0,1\})/Object* \1LoadObjectThreaded(int32_t\2, int32_t)/g
s/\bObjects ReadObject made\b/Objects LoadObjectThreaded made/g
# The persistent manager's write-side identifier (relative to the file being written, else the
# global one) is not the free function nor the remapper's lookup of the same name.
s/PersistentManager::InstanceIDToSerializedObjectIdentifier\b/PersistentManager::InstanceIDToSerializedObjectIdentifierForWriting/g
s/\bmanager->InstanceIDToSerializedObjectIdentifier\b/manager->InstanceIDToSerializedObjectIdentifierForWriting/g
s/\bvirtual bool InstanceIDToSerializedObjectIdentifier\b/virtual bool InstanceIDToSerializedObjectIdentifierForWriting/g
s/\bbool InstanceIDToSerializedObjectIdentifier(\([^)]*\)) override/bool InstanceIDToSerializedObjectIdentifierForWriting(\1) override/g

# Allocator hooks that no caller gives a meaning: named for what they are.
s/\bOnFirstNotification\b/ReservedNotification1/g
s/\bOnSecondNotification\b/ReservedNotification2/g
s/\bFirstFlagQuery\b/ReservedQueryAnsweringFalse/g
s/\bSecondFlagQuery\b/ReservedQueryAnsweringTrue/g

# Module registration's requirement rows (Runtime/Application/ModuleRegistration.cpp only;
# the lines for 'specs' match its four uses alone).
s/\bRequirementSpec\b/ClassIDRequirement/g
s/\bspecCount\b/requirementIDCount/g
s/\bmodule\.specs\b/module.requirementIDs/g
s/\bClassIDRequirement\* specs;/ClassIDRequirement* requirementIDs;/g
s/(&specs)\[N\]/(\&requirementIDs)[N]/g
s/EngineModule{name, specs, N,/EngineModule{name, requirementIDs, N,/g

# Named constants in place of bare numbers (the constants are defined by the branch that carries
# this script: PostLoadMode in BaseObject.h, Object::kBuiltinResourceHideFlags,
# SerializedFile::kReadModeLoadingThread, the kLogMode masks in LogAssert.h).
s/\bPostLoad(0)/PostLoad(kPostLoadModeDefault)/g
s/\bPostLoad(3)/PostLoad(kPostLoadModeLoadedFromFile)/g
s/\bPostLoad(4)/PostLoad(kPostLoadModeCreated)/g
s/\bPostLoad(8)/PostLoad(kPostLoadModeActivated)/g
s/\bAwakeAll(3)/AwakeAll(kPostLoadModeLoadedFromFile)/g
s/\bAwakeAllInScriptOrder(4)/AwakeAllInScriptOrder(kPostLoadModeCreated)/g
s/\bAwakeAllInScriptOrder(8)/AwakeAllInScriptOrder(kPostLoadModeActivated)/g
s/\bSetHideFlags(63)/SetHideFlags(Object::kBuiltinResourceHideFlags)/g
s/\(mode\) & 0x2951\b/\1 \& kLogModeErrorMask/g
s/\(mode\) & 0x1280\b/\1 \& kLogModeWarningMask/g
s/\(mode\) & 0x200002\b/\1 \& kLogModeAssertMask/g
s/\(mode\) & 0x404\b/\1 \& kLogModeConsoleLogMask/g
s/\(mode\) & 0x280\b/\1 \& kLogModeConsoleWarningMask/g
s/\(mode\) & 0x300\b/\1 \& kLogModeAlwaysDetailedMask/g
