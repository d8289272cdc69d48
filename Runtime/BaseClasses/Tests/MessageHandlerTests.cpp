#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Testing/TestModules.h"

namespace messagehandler_test
{
#define KESTU_MESSAGE_TEST_CLASS(Name, Base)                                         \
    class Name : public Base                                                         \
    {                                                                                \
        REGISTER_CLASS(Name, Base);                                                  \
                                                                                     \
    public:                                                                          \
        Name(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}       \
    };

KESTU_MESSAGE_TEST_CLASS(MessageTestBase, EditorExtension)
KESTU_MESSAGE_TEST_CLASS(MessageTestDerived, MessageTestBase)
KESTU_MESSAGE_TEST_CLASS(MessageTestOverride, MessageTestDerived)
KESTU_MESSAGE_TEST_CLASS(MessageTestLeaf, MessageTestOverride)
KESTU_MESSAGE_TEST_CLASS(MessageTestScript, EditorExtension)
KESTU_MESSAGE_TEST_CLASS(MessageTestScriptChild, MessageTestScript)
#undef KESTU_MESSAGE_TEST_CLASS

IMPLEMENT_REGISTER_CLASS(MessageTestBase, 990101);
IMPLEMENT_REGISTER_CLASS(MessageTestDerived, 990102);
IMPLEMENT_REGISTER_CLASS(MessageTestOverride, 990103);
IMPLEMENT_REGISTER_CLASS(MessageTestLeaf, 990106);
IMPLEMENT_REGISTER_CLASS(MessageTestScript, 990104);
IMPLEMENT_REGISTER_CLASS(MessageTestScriptChild, 990105);

struct Call
{
    const char* handler;
    Object* receiver;
    int32_t messageIndex;
    MessageData* data;
};
std::vector<Call> s_HandlerCalls;

void BaseHandler(Object* receiver, int32_t messageIndex, MessageData* data) { s_HandlerCalls.push_back({ "base", receiver, messageIndex, data }); }
void OverrideHandler(Object* receiver, int32_t messageIndex, MessageData* data) { s_HandlerCalls.push_back({ "override", receiver, messageIndex, data }); }
void GenericHandler(Object* receiver, int32_t messageIndex, MessageData* data) { s_HandlerCalls.push_back({ "generic", receiver, messageIndex, data }); }
// The "script" implements only the pause message.
bool CanHandle(Object*, int32_t messageIndex, MessageData* data)
{
    return data != nullptr && data->type == nullptr && messageIndex == kOnApplicationPause.messageIndex;
}

int32_t IndexOf(const TypeRecord* type) { return int32_t(type->typeIndex); }
}

using namespace messagehandler_test;

TEST(MessageHandler, DeclaredMessagesAreNumberedMaskedFirstThenByName)
{
    GetMessageHandler().Initialize(TypeOf<Object>());
    static const char* const kExpectedOrder[] = {
        "OnAnimatorIK", "OnAnimatorMove", "OnCollisionEnter", "OnCollisionEnter2D", "OnCollisionExit", "OnCollisionExit2D",
        "OnCollisionStay", "OnCollisionStay2D", "OnDidVelocityChange", "OnTriggerStay", "OnWillRenderObject",
        "ForceRecreateCollider", "OnAnimatorMoveBuiltin", "OnApplicationFocus", "OnApplicationPause", "OnApplicationQuit",
        "OnBecameInvisible", "OnBecameVisible", "OnBeforeTransformParentChanged", "OnCanvasGroupChanged", "OnCanvasHierarchyChanged",
        "OnCompositeColliderAdded", "OnCompositeColliderRemoved", "OnControllerColliderHit", "OnDidAddComponent",
        "OnDidChangeMotionEvents", "OnDidDeleteMotion", "OnDidModifyAnimatorController", "OnDidModifyAvatar", "OnDidModifyMesh",
        "OnDidModifyMeshBounds", "OnDidModifyMeshDelete", "OnDidModifyMotion", "OnDidModifyOverrideClip", "OnDidRemoveComponent",
        "OnGridDimensionsChanged", "OnJointBreak", "OnJointBreak2D", "OnLayersChanged", "OnLevelWasLoaded", "OnMeshFilterChanged",
        "OnParticleCollision", "OnParticleSystemStopped", "OnParticleTrigger", "OnPostRender", "OnPreCull", "OnPreRender",
        "OnRectTransformDimensionsChange", "OnRectTransformRemoved", "OnSetPolygon2D", "OnSpriteTilingPropertyChange",
        "OnTerrainChanged", "OnTilemapChanged", "OnTransformChildrenChanged", "OnTransformParentChanged", "OnTriggerEnter",
        "OnTriggerEnter2D", "OnTriggerExit", "OnTriggerExit2D", "OnTriggerStay2D", "kOnTilemapTileChanged", "kOnTilemapTilePreChange",
    };
    const MessageIdentifierList* registry = GetMessageIdentifierRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_EQ(62u, registry->size());
    for (size_t i = 0; i < registry->size(); ++i)
    {
        EXPECT_STREQ(kExpectedOrder[i], (*registry)[i]->name) << i;
        EXPECT_EQ(int32_t(i), (*registry)[i]->messageIndex);
        EXPECT_EQ(i < 11, ((*registry)[i]->options & kMessageInSupportedMask) != 0) << i;
        EXPECT_EQ((*registry)[i], GetMessageIdentifierByIndex(int32_t(i)));
    }
    EXPECT_EQ(11u, GetMessageCountInSupportedMask());
    EXPECT_EQ(59, kOnTriggerStay2D.messageIndex);
    EXPECT_EQ(nullptr, GetMessageIdentifierByIndex(62));
    EXPECT_EQ(nullptr, GetMessageIdentifierByIndex(-1));

    // Options and parameters as declared; named classes the build lacks share one placeholder
    // per name, distinct from every other parameter type.
    EXPECT_EQ(9, kOnTriggerStay.options);
    EXPECT_EQ(1, kOnTriggerStay2D.options);
    EXPECT_EQ(13, kOnAnimatorIK.options);
    EXPECT_EQ(&NonObjectTypes::Collision, kOnCollisionEnter.parameterType);
    EXPECT_EQ(&NonObjectTypes::Collision2D, kOnCollisionEnter2D.parameterType);
    EXPECT_STREQ("TerrainChangedFlags", kOnTerrainChanged.scriptParameterTypeName);
    ASSERT_NE(nullptr, kOnTriggerStay.parameterType);
    EXPECT_STREQ("[UNREGISTERED]", kOnTriggerStay.parameterType->className);
    EXPECT_EQ(kOnTriggerStay.parameterType, kOnTriggerEnter.parameterType);
    EXPECT_NE(kOnTriggerStay.parameterType, kOnTilemapChanged.parameterType);
    EXPECT_NE(kOnTilemapTileChanged.parameterType, kOnTilemapChanged.parameterType);
}

TEST(MessageHandler, ConflictingDeclarationsAreReportedAndAllStillNumbered)
{
    InitCleanupList privateList; // never run: these stay out of the engine's registry
    MessageIdentifier zetaScripts(privateList, "OnZeta", kMessageSendToScripts);
    MessageIdentifier zetaPlain(privateList, "OnZeta", kMessageNoOptions);
    MessageIdentifier alphaInt(privateList, "OnAlpha", kMessageInSupportedMask, &NonObjectTypes::Int);
    MessageIdentifier alphaFloat(privateList, "OnAlpha", kMessageInSupportedMask, &NonObjectTypes::Float);
    static const char kFlagsName[] = "Flags";
    static const char kOtherFlagsName[] = "Flags";
    MessageIdentifier betaFlags(privateList, "OnBeta", kMessageSendToScripts, &NonObjectTypes::Int, kFlagsName);
    MessageIdentifier betaOtherFlags(privateList, "OnBeta", kMessageSendToScripts, &NonObjectTypes::Int, kOtherFlagsName);
    MessageIdentifier gamma(privateList, "OnGamma", kMessageSendToScripts);
    EXPECT_EQ(-1, zetaScripts.messageIndex);

    MessageIdentifierList list(MemLabelIdentifier::Test);
    for (MessageIdentifier* identifier : { &zetaScripts, &zetaPlain, &alphaInt, &alphaFloat, &betaFlags, &betaOtherFlags, &gamma })
        list.push_back(identifier);
    LogCollector log;
    EXPECT_EQ(2u, NumberMessageIdentifiers(list));
    EXPECT_EQ((std::vector<std::string>{
                  "There are conflicting options of the message: OnZeta",
                  "There are conflicting definitions of the message: OnAlpha. The parameter of one message has to be the same across all definitions of that message.",
                  "There are conflicting definitions of the message: OnBeta. The parameter of one message has to be the same across all definitions of that message.",
              }),
        log.Messages());
    EXPECT_EQ(0, alphaInt.messageIndex);
    EXPECT_EQ(1, alphaFloat.messageIndex);
    EXPECT_EQ(2, betaFlags.messageIndex);
    EXPECT_EQ(3, betaOtherFlags.messageIndex);
    EXPECT_EQ(4, gamma.messageIndex);
    EXPECT_EQ(5, zetaScripts.messageIndex);
    EXPECT_EQ(6, zetaPlain.messageIndex);
}

namespace
{
const TestModules kMessageTestModules = {
    .modules = {"BaseClasses"},
    .classes = {
        DeclareClass<MessageTestBase>("MessageTestBase"),
        DeclareClass<MessageTestDerived>("MessageTestDerived"),
        DeclareClass<MessageTestOverride>("MessageTestOverride"),
        DeclareClass<MessageTestLeaf>("MessageTestLeaf"),
        DeclareClass<MessageTestScript>("MessageTestScript"),
        DeclareClass<MessageTestScriptChild>("MessageTestScriptChild"),
    },
};

// Test classes registered and numbered, messages numbered, and an empty engine handler; the
// handler is emptied again at the end.
class ResolutionScope
{
public:
    ResolutionScope() : handler(GetMessageHandler())
    {
        RegisterNonObjectTypes();
        SetUpTestModules(kMessageTestModules);
        s_HandlerCalls.clear();
        handler.Cleanup();
        handler.Initialize(TypeOf<Object>());
    }
    ~ResolutionScope() { handler.Cleanup(); }

    MessageHandler& handler;
};
}

TEST(MessageHandler, HandlersAreInheritedFromTheNearestAncestor)
{
    ResolutionScope scope;
    MessageHandler& handler = scope.handler;
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnDidAddComponent, &BaseHandler, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnTransformParentChanged, &BaseHandler, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageTestOverride>(), kOnDidAddComponent, &OverrideHandler, nullptr);
    handler.ResolveCallbacks();
    EXPECT_EQ(TypeOf<Object>()->descendantCount, handler.GetClassCount());
    EXPECT_EQ(62u, handler.GetMessageCount());

    struct Case { const TypeRecord* type; const MessageIdentifier* message; const char* expected; };
    const Case cases[] = {
        { TypeOf<MessageTestBase>(), &kOnDidAddComponent, "base" },
        { TypeOf<MessageTestDerived>(), &kOnDidAddComponent, "base" },       // inherited
        { TypeOf<MessageTestOverride>(), &kOnDidAddComponent, "override" },  // its own wins
        { TypeOf<MessageTestOverride>(), &kOnTransformParentChanged, "base" }, // two levels up
        { TypeOf<MessageTestLeaf>(), &kOnDidAddComponent, "override" },      // the nearest ancestor wins
        { TypeOf<MessageTestDerived>(), &kOnDidRemoveComponent, nullptr },
        { TypeOf<EditorExtension>(), &kOnDidAddComponent, nullptr },         // ancestors inherit nothing
        { TypeOf<MessageTestScript>(), &kOnDidAddComponent, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type->className << " " << c.message->name);
        EXPECT_EQ(c.expected != nullptr, handler.HasResolvedMessage(IndexOf(c.type), c.message->messageIndex));
        if (c.type->isAbstract)
            continue;
        Object* receiver = ProduceObject(c.type, c.type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
        ASSERT_NE(nullptr, receiver);
        MessageData data;
        data.type = TypeOf<Object>();
        data.pointerValue = receiver;
        s_HandlerCalls.clear();
        SendMessageToObjectIfSupported(receiver, *c.message, &data);
        if (c.expected == nullptr)
            EXPECT_TRUE(s_HandlerCalls.empty());
        else
        {
            ASSERT_EQ(1u, s_HandlerCalls.size());
            EXPECT_STREQ(c.expected, s_HandlerCalls[0].handler);
            EXPECT_EQ(receiver, s_HandlerCalls[0].receiver);
            EXPECT_EQ(c.message->messageIndex, s_HandlerCalls[0].messageIndex);
            EXPECT_EQ(&data, s_HandlerCalls[0].data);
        }
        DestroySingleObject(receiver);
    }
}

TEST(MessageHandler, MismatchedParameterTypeIsReportedAndLeavesTheBitClear)
{
    ResolutionScope scope;
    MessageHandler& handler = scope.handler;
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnCollisionEnter, &BaseHandler, &NonObjectTypes::Collision2D);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnCollisionEnter2D, &BaseHandler, &NonObjectTypes::Collision2D);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnApplicationQuit, &BaseHandler, &NonObjectTypes::Int);
    LogCollector log;
    handler.ResolveCallbacks();

    const std::string expected = "The message: OnCollisionEnter in the class with type index: " + std::to_string(IndexOf(TypeOf<MessageTestBase>()))
        + " uses a parameter type that is different from the message's parameter type: Collision2D != Collision.";
    EXPECT_TRUE(log.Contains(expected)) << (log.Messages().empty() ? "" : log.Messages()[0]);
    EXPECT_TRUE(log.Contains("The message: OnApplicationQuit in the class with type index: " + std::to_string(IndexOf(TypeOf<MessageTestBase>()))
        + " uses a parameter type that is different from the message's parameter type: int != null."));
    // The base and the three classes that inherit the handlers are reported.
    EXPECT_EQ(8u, log.Messages().size());
    for (const TypeRecord* type : { TypeOf<MessageTestBase>(), TypeOf<MessageTestDerived>(), TypeOf<MessageTestOverride>(), TypeOf<MessageTestLeaf>() })
    {
        EXPECT_FALSE(handler.HasResolvedMessage(IndexOf(type), kOnCollisionEnter.messageIndex));
        EXPECT_FALSE(handler.HasResolvedMessage(IndexOf(type), kOnApplicationQuit.messageIndex));
        EXPECT_TRUE(handler.HasResolvedMessage(IndexOf(type), kOnCollisionEnter2D.messageIndex));
    }
}

TEST(MessageHandler, GenericHandlerTakesEveryScriptMessage)
{
    ResolutionScope scope;
    MessageHandler& handler = scope.handler;
    handler.SetMessageCallbackForAllMessages(TypeOf<MessageTestScript>(), &GenericHandler, &CanHandle);
    handler.RegisterMessageCallback(TypeOf<MessageTestScriptChild>(), kOnDidAddComponent, &BaseHandler, nullptr);
    handler.ResolveCallbacks();

    for (const TypeRecord* type : { TypeOf<MessageTestScript>(), TypeOf<MessageTestScriptChild>() })
    {
        SCOPED_TRACE(type->className);
        for (uint32_t m = 0; m < handler.GetMessageCount(); ++m)
        {
            const MessageIdentifier* message = GetMessageIdentifierByIndex(int32_t(m));
            const bool expected = (message->options & kMessageSendToScripts) != 0
                || (type == TypeOf<MessageTestScriptChild>() && message == &kOnDidAddComponent);
            EXPECT_EQ(expected, handler.HasResolvedMessage(IndexOf(type), int32_t(m))) << message->name;
        }
    }

    Object* script = ProduceObject<MessageTestScript>();
    Object* child = ProduceObject<MessageTestScriptChild>();
    // The can-handle check answers for script messages; it is not inherited, so a class with an
    // inherited generic handler answers no. A native handler answers yes directly.
    EXPECT_TRUE(handler.WillHandleMessage(script, IndexOf(TypeOf<MessageTestScript>()), kOnApplicationPause));
    EXPECT_FALSE(handler.WillHandleMessage(script, IndexOf(TypeOf<MessageTestScript>()), kOnApplicationFocus));
    EXPECT_FALSE(handler.WillHandleMessage(script, IndexOf(TypeOf<MessageTestScript>()), kOnDidAddComponent));
    EXPECT_FALSE(handler.WillHandleMessage(child, IndexOf(TypeOf<MessageTestScriptChild>()), kOnApplicationPause));
    EXPECT_FALSE(handler.WillHandleMessage(child, IndexOf(TypeOf<MessageTestScriptChild>()), kOnApplicationFocus));
    EXPECT_TRUE(handler.WillHandleMessage(child, IndexOf(TypeOf<MessageTestScriptChild>()), kOnDidAddComponent));

    MessageData data;
    SendMessageToObjectIfSupported(script, kOnBecameVisible, &data);
    SendMessageToObjectIfSupported(script, kOnDidModifyMesh, &data); // options 0: not for scripts
    SendMessageToObjectIfSupported(child, kOnDidAddComponent, &data);
    ASSERT_EQ(2u, s_HandlerCalls.size());
    EXPECT_STREQ("generic", s_HandlerCalls[0].handler);
    EXPECT_EQ(kOnBecameVisible.messageIndex, s_HandlerCalls[0].messageIndex);
    EXPECT_STREQ("base", s_HandlerCalls[1].handler);
    EXPECT_EQ(child, s_HandlerCalls[1].receiver);
    DestroySingleObject(script);
    DestroySingleObject(child);
}

TEST(MessageHandler, RegistrationNeedsNumberedMessagesAndClasses)
{
    ResolutionScope scope;
    MessageHandler& handler = scope.handler;
    InitCleanupList privateList;
    MessageIdentifier unnumbered(privateList, "OnNeverNumbered", kMessageSendToScripts);
    TypeRecord unregistered;
    LogCollector log;
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), unnumbered, &BaseHandler, nullptr);
    handler.RegisterMessageCallback(&unregistered, kOnDidAddComponent, &BaseHandler, nullptr);
    handler.SetMessageCallbackForAllMessages(&unregistered, &GenericHandler, nullptr);
    EXPECT_EQ(3u, log.Messages().size());
    handler.ResolveCallbacks();
    EXPECT_EQ(0u, handler.GetClassCount()); // nothing was registered

    // Objects whose class is outside the table are never sent anything.
    Object* object = ProduceObject<MessageTestBase>();
    MessageData data;
    SendMessageToObjectIfSupported(object, kOnDidAddComponent, &data);
    EXPECT_TRUE(s_HandlerCalls.empty());
    DestroySingleObject(object);
}

// Sending calls the handler resolved for the class; a handler registered after the resolution
// for a pair that is already resolved is the one called from then on, a pair with its bit clear
// stays silent until resolved again.
TEST(MessageHandler, SendingCallsTheHandlerRegisteredLast)
{
    ResolutionScope scope;
    MessageHandler& handler = scope.handler;
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnDidAddComponent, &BaseHandler, nullptr);
    handler.ResolveCallbacks();
    Object* receiver = ProduceObject<MessageTestBase>();
    MessageData data;
    s_HandlerCalls.clear();
    SendMessageToObjectIfSupported(receiver, kOnDidAddComponent, &data);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnDidAddComponent, &OverrideHandler, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageTestBase>(), kOnDidRemoveComponent, &OverrideHandler, nullptr);
    SendMessageToObjectIfSupported(receiver, kOnDidAddComponent, &data);
    SendMessageToObjectIfSupported(receiver, kOnDidRemoveComponent, &data);
    handler.ResolveCallbacks();
    SendMessageToObjectIfSupported(receiver, kOnDidRemoveComponent, &data);
    ASSERT_EQ(3u, s_HandlerCalls.size());
    EXPECT_STREQ("base", s_HandlerCalls[0].handler);
    EXPECT_STREQ("override", s_HandlerCalls[1].handler);
    EXPECT_STREQ("override", s_HandlerCalls[2].handler);
    EXPECT_EQ(kOnDidRemoveComponent.messageIndex, s_HandlerCalls[2].messageIndex);
    DestroySingleObject(receiver);
}
