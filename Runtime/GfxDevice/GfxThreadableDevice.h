// The base of the real back-end devices, which a render thread may drive: it refuses the
// main-thread program binding (a threaded client binds through GraphicsHelper), adds the two
// operations after GfxDevice's and keeps the list of buffers the device created.
#pragma once
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

class GfxThreadableDevice : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;

    // Logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead".
    void SetShadersMainThread(const GfxPassPrograms* programs, const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) override;

    // Called once while the device is created behind a client; nothing in this program's devices.
    virtual void ThreadedCreationHook(int32_t argument);
    // Binds the pass's programs and uploads their parameters on the device's own thread.
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount]);

    // Links the buffer at the head of the registered list (a buffer linked already moves to the
    // head, it is never listed twice), and unlinks it. Any thread: threads that write geometry
    // make their own shared buffers.
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    // A back end's shutdown: the immediate-mode state, the chunk buffers and the quads index
    // buffers go.
    void ReleaseSharedResources();

protected:
    // The back ends' render-state objects: one per distinct description, made on first use and
    // kept until the device deletes them (label GfxDevice).
    template<typename Object, typename Description>
    static Object* FindOrMakeStateObject(dynamic_array<Object*>& objects, const Description& description)
    {
        for (Object* object : objects)
            if (std::memcmp(&object->sourceState, &description, sizeof(Description)) == 0)
                return object;
        Object* object = KESTU_NEW(Object, MemLabelIdentifier::GfxDevice);
        object->sourceState = description;
        objects.push_back(object);
        return object;
    }
    template<typename Object>
    static void DeleteStateObjects(dynamic_array<Object*>& objects)
    {
        for (Object* object : objects)
            KESTU_DELETE(object, MemLabelIdentifier::GfxDevice);
        objects.clear();
    }

private:
    void UnlinkBuffer(GfxBuffer* buffer);

    Mutex m_RegisteredBuffersMutex;
};
