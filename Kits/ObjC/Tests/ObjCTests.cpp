#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "Kits/ObjC/Class.h"

namespace objctest
{
int s_Deallocated = 0;

class Probe : public kits::objc::Object
{
    KITS_OBJC_CLASS(Probe, kits::objc::Object)

public:
    ~Probe() override { ++s_Deallocated; }
    int answer() const { return 42; }
    virtual std::string name() const { return "probe"; }
    void record(int value) { recorded = value; }
    int recorded = 0;
};

class DerivedProbe : public Probe
{
    KITS_OBJC_CLASS(DerivedProbe, Probe)

public:
    std::string name() const override { return "derived"; }
};

void SetUpProbe(kits::objc::Class* cls)
{
    kits::objc::class_addMethod(cls, "name", std::function<std::string(kits::objc::Object*)>([](kits::objc::Object* self) { return static_cast<Probe*>(self)->name(); }));
}

bool s_GatedAvailable = false;
class Gated : public kits::objc::Object
{
    KITS_OBJC_CLASS(Gated, kits::objc::Object)
};

KITS_OBJC_IMPLEMENT_CLASS(Probe, &SetUpProbe)
KITS_OBJC_IMPLEMENT_CLASS(DerivedProbe, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(Gated, [](kits::objc::Class* cls) { cls->setAvailability([] { return s_GatedAvailable; }); })
}

using namespace objctest;

TEST(ObjectModel, RetainReleaseAndAutoreleasePools)
{
    s_Deallocated = 0;
    {
        kits::Ref<Probe> probe = kits::New<Probe>();
        EXPECT_EQ(1, probe->retainCount());
        kits::Ref<Probe> copy = probe;
        EXPECT_EQ(2, probe->retainCount());
        {
            kits::objc::AutoreleasePool pool;
            probe->retain()->autorelease();
            EXPECT_EQ(3, probe->retainCount());
            {
                kits::objc::AutoreleasePool inner;
                EXPECT_EQ(&inner, kits::objc::AutoreleasePool::current());
            }
            EXPECT_EQ(3, probe->retainCount());
        }
        EXPECT_EQ(2, probe->retainCount());
        EXPECT_EQ(0, s_Deallocated);
    }
    EXPECT_EQ(1, s_Deallocated);

    // An object autoreleased into a pool goes away with the pool.
    {
        kits::objc::AutoreleasePool pool;
        (new Probe())->autorelease();
        EXPECT_EQ(1, s_Deallocated);
    }
    EXPECT_EQ(2, s_Deallocated);
}

TEST(ObjectModel, MessagesToNilDoNothingAndAnswerZero)
{
    kits::Ref<Probe> nil;
    EXPECT_EQ(0, kits::msg(nil, &Probe::answer));
    EXPECT_EQ("", kits::msg(nil, &Probe::name));
    kits::msg(nil, &Probe::record, 7); // no call, no crash
    Probe* raw = nullptr;
    EXPECT_EQ(0, kits::msg(raw, &Probe::answer));
    EXPECT_EQ(0, (kits::objc::objc_msgSend<int, int>(nullptr, "record:", 1)));

    kits::Ref<Probe> probe = kits::New<Probe>();
    EXPECT_EQ(42, kits::msg(probe, &Probe::answer));
    kits::msg(probe, &Probe::record, 7);
    EXPECT_EQ(7, probe->recorded);
}

TEST(ObjectModel, ClassesByNameWithSuperclassChainAndFactories)
{
    kits::objc::Class* probe = kits::objc::NSClassFromString("Probe");
    kits::objc::Class* derived = kits::objc::NSClassFromString("DerivedProbe");
    ASSERT_NE(nullptr, probe);
    ASSERT_NE(nullptr, derived);
    EXPECT_EQ(probe, derived->superclass());
    EXPECT_EQ(kits::objc::NSClassFromString("NSObject"), probe->superclass());
    EXPECT_TRUE(derived->isSubclassOfClass(probe));
    EXPECT_FALSE(probe->isSubclassOfClass(derived));
    EXPECT_EQ(nullptr, kits::objc::NSClassFromString("NoSuchClass"));

    kits::Ref<kits::objc::Object> made = derived->createInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(derived, made->getClass());
    EXPECT_TRUE(made->isKindOfClass(probe));
    ASSERT_NE(nullptr, kits::Cast<Probe>(made));
    EXPECT_EQ(nullptr, kits::Cast<DerivedProbe>(kits::New<Probe>()));
    // Dispatch by selector reaches the override.
    EXPECT_EQ("derived", kits::objc::objc_msgSend<std::string>(made.get(), "name"));
}

TEST(ObjectModel, SelectorsAddedAtRunTimeAndUnrecognizedOnes)
{
    kits::Ref<Probe> probe = kits::New<Probe>();
    EXPECT_TRUE(probe->respondsToSelector("name"));
    EXPECT_FALSE(probe->respondsToSelector("maximumFramesPerSecond"));

    kits::objc::Class* cls = Probe::staticClass();
    EXPECT_TRUE(kits::objc::class_addMethod(cls, "maximumFramesPerSecond", std::function<long(kits::objc::Object*)>([](kits::objc::Object*) { return 60L; })));
    // The class has it now: a second add is refused and changes nothing.
    EXPECT_FALSE(kits::objc::class_addMethod(cls, "maximumFramesPerSecond", std::function<long(kits::objc::Object*)>([](kits::objc::Object*) { return 30L; })));
    EXPECT_TRUE(probe->respondsToSelector("maximumFramesPerSecond"));
    EXPECT_TRUE(kits::New<DerivedProbe>()->respondsToSelector("maximumFramesPerSecond"));
    EXPECT_EQ(60L, kits::objc::objc_msgSend<long>(probe.get(), "maximumFramesPerSecond"));

    try
    {
        kits::objc::objc_msgSend<void>(probe.get(), "noSuchSelector");
        ADD_FAILURE() << "no exception";
    }
    catch (const NSException& exception)
    {
        EXPECT_EQ("NSInvalidArgumentException", exception.name());
        EXPECT_NE(std::string::npos, exception.reason().find("-[Probe noSuchSelector]: unrecognized selector sent to instance"));
    }
    // Answering with other types is as unrecognized.
    EXPECT_THROW(kits::objc::objc_msgSend<int>(probe.get(), "maximumFramesPerSecond"), NSException);
    cls->removeMethod("maximumFramesPerSecond");
    EXPECT_FALSE(probe->respondsToSelector("maximumFramesPerSecond"));
}

TEST(ObjectModel, ClassMethodsCanBeReplaced)
{
    kits::objc::Class* cls = Probe::staticClass();
    cls->setClassMethod("layerClass", std::any(std::function<const char*(kits::objc::Class*)>([](kits::objc::Class*) { return "CALayer"; })));
    EXPECT_STREQ("CALayer", kits::objc::objc_msgSendClass<const char*>(DerivedProbe::staticClass(), "layerClass"));
    DerivedProbe::staticClass()->setClassMethod("layerClass", std::any(std::function<const char*(kits::objc::Class*)>([](kits::objc::Class*) { return "CAEAGLLayer"; })));
    EXPECT_STREQ("CAEAGLLayer", kits::objc::objc_msgSendClass<const char*>(DerivedProbe::staticClass(), "layerClass"));
    EXPECT_STREQ("CALayer", kits::objc::objc_msgSendClass<const char*>(cls, "layerClass"));
    cls->removeClassMethod("layerClass");
    DerivedProbe::staticClass()->removeClassMethod("layerClass");
}

TEST(ObjectModel, ProtocolsAreInheritedBySubclasses)
{
    Probe::staticClass()->addProtocol("ProbeProtocol");
    Probe::staticClass()->addProtocol("ProbeProtocol");
    EXPECT_TRUE(Probe::staticClass()->conformsToProtocol("ProbeProtocol"));
    EXPECT_TRUE(DerivedProbe::staticClass()->conformsToProtocol("ProbeProtocol"));
    EXPECT_FALSE(Probe::staticClass()->conformsToProtocol("OtherProtocol"));
    EXPECT_FALSE(Gated::staticClass()->conformsToProtocol("ProbeProtocol"));
    EXPECT_FALSE(Probe::staticClass()->conformsToProtocol(nullptr));
}

TEST(ObjectModel, UnavailableClassesAreNotFoundByName)
{
    s_GatedAvailable = false;
    EXPECT_EQ(nullptr, kits::objc::NSClassFromString("Gated"));
    s_GatedAvailable = true;
    EXPECT_EQ(Gated::staticClass(), kits::objc::NSClassFromString("Gated"));
}

TEST(ObjectModel, MonitorsAreRecursive)
{
    kits::Ref<Probe> probe = kits::New<Probe>();
    kits::objc::Synchronized outer(probe.get());
    kits::objc::Synchronized inner(probe.get());
    kits::objc::Synchronized none(nullptr);
    EXPECT_EQ(&probe->monitor(), &probe->monitor());
}
