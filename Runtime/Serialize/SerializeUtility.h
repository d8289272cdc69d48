// Everything a class's source file needs to give the class its transfer slots: the binary
// transfer kinds, and the macro that instantiates the class's Transfer template for each.
//
//     // Mesh.h, in the class body:       DECLARE_OBJECT_SERIALIZE()
//     // Mesh.cpp:                        IMPLEMENT_OBJECT_SERIALIZE(Mesh)
#pragma once
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#define IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                      \
    void ClassName::VirtualRedirectTransfer(LayoutBinaryWriter& transfer) { Transfer(transfer); }   \
    void ClassName::VirtualRedirectTransfer(LayoutBinaryReader& transfer) { Transfer(transfer); }   \
    void ClassName::VirtualRedirectTransfer(PPtrVisitTransfer& transfer) { Transfer(transfer); }    \
    void ClassName::VirtualRedirectTransfer(TypeTreeBuilder& transfer) { Transfer(transfer); }      \
    void ClassName::VirtualRedirectTransfer(TypeTreeBinaryReader& transfer) { Transfer(transfer); }
