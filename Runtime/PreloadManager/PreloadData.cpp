#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/BaseClasses/GameManager.h"

IMPLEMENT_REGISTER_CLASS(PreloadData, 150);

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(MemLabelIdentifier::DynamicArray)
{
}

PreloadData::~PreloadData() = default;

const dynamic_array<int32_t>* GetPreloadDataAssets(Object* object)
{
    if (object == nullptr || !object->Is<PreloadData>())
        return nullptr;
    return &static_cast<PreloadData*>(object)->GetAssets();
}
