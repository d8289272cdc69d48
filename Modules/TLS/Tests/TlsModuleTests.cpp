// The module's load, run the way start-up runs the engine modules' loads, publishes the table.
#include <gtest/gtest.h>
#include "Modules/TLS/Tests/TlsTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
using namespace tlstest;

const TestModules kTLSTestModules = {.modules = {"TLS"}, .registerModules = true, .loadModules = true};

TEST(TlsModule, LoadPublishesTheInterfaceTable)
{
    SetUpTestModules(kTLSTestModules);
    const TlsInterfaceTable* table = GetModuleInterface<const TlsInterfaceTable>();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(GetTlsInterfaceTable(), table);
    const uint64_t* words = reinterpret_cast<const uint64_t*>(table);
    EXPECT_EQ(1u, words[0]);
    EXPECT_EQ(0u, uint32_t(words[1]));
    EXPECT_EQ(2u, uint32_t(words[1] >> 32));
    for (size_t i = 2; i < 33; ++i)
        EXPECT_NE(0u, words[i]) << "word " << i;
    EXPECT_EQ(reinterpret_cast<uint64_t>(&TlsContextProcessHandshake), words[27]);
    EXPECT_EQ(reinterpret_cast<uint64_t>(&TlsRandomBytes), words[32]);

    // What the managed secure sockets would do first: a state, a list and a certificate from PEM.
    TlsErrorState state = table->errorStateCreate();
    TlsX509List* list = table->x509ListCreate(&state);
    const std::string pem = CertificateFile("server-chain.pem");
    EXPECT_EQ(2u, table->x509ListAppendPem(list, pem.data(), pem.size(), &state));
    EXPECT_EQ(CertificateBytes("root-ca.der").size(), table->x509ExportDer(table->x509ListGetX509(table->x509ListGetRef(list, &state), 1, &state), nullptr, 0, &state));
    EXPECT_EQ(kTlsErrorOK, state.code);
    table->x509ListFree(list);
}
}
