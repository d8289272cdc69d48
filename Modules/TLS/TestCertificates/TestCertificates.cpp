// Writes the certificates and keys of the TLS and trust tests into a folder, made with Mbed TLS's
// X.509 writer from a fixed seed (the same files on every run):
//   root-ca.pem/.der         a CA, "CN=Kestu Test Root CA,O=Kestu", P-256, SHA-256
//   server.pem/.der          signed by the CA: "CN=localhost", names localhost and 127.0.0.1
//   server-key.pem/.der      its key (SEC1)
//   server-key-encrypted.der the same key as encrypted PKCS#8 (PBES2: PBKDF2-HMAC-SHA1 and
//                            DES-EDE3-CBC) under "kestu-test-password"
//   server-key-default.der   the same under the password given as the second argument (only
//                            when one is given)
//   server-chain.pem         server.pem followed by root-ca.pem
//   client.pem, client-key.pem  signed by the CA: "CN=Kestu Test Client"
//   expired.pem              signed by the CA, valid in 2000 only
//   future.pem               signed by the CA, valid from 2098 on
//   server-ip.pem            signed by the CA with the server key: "CN=Kestu IP Server", named by
//                            the IP address 127.0.0.1 alone (an iPAddress entry, no DNS name)
//   server-other-ip.pem      the same for the address 10.0.0.1
//   self-signed.pem          "CN=localhost", signed by its own key, no CA
//   self-signed-key.pem      that key (SEC1)
//   sha1.pem                 signed by the CA with ECDSA over SHA-1
//   rsa1024.pem              signed by the CA, a 1024-bit RSA key
// The files also seed the fuzz target of the PEM and DER readers.
#include <mbedtls/asn1.h>
#include <mbedtls/cipher.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::vector<unsigned char> Bytes;

std::string s_Folder;
mbedtls_ctr_drbg_context s_Random;

// The generator's only entropy: a counter, so every run makes the same keys.
int FixedEntropy(void* state, unsigned char* output, size_t length)
{
    uint8_t& counter = *static_cast<uint8_t*>(state);
    for (size_t i = 0; i < length; ++i)
        output[i] = counter++;
    return 0;
}

bool Write(const std::string& name, const void* bytes, size_t length)
{
    FILE* file = std::fopen((s_Folder + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

bool Write(const std::string& name, const Bytes& bytes) { return Write(name, bytes.data(), bytes.size()); }
bool Write(const std::string& name, const std::string& text) { return Write(name, text.data(), text.size()); }

bool MakeEcKey(mbedtls_pk_context& key)
{
    mbedtls_pk_init(&key);
    return mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) == 0 &&
           mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key), mbedtls_ctr_drbg_random, &s_Random) == 0;
}

bool MakeRsaKey(mbedtls_pk_context& key, unsigned bits)
{
    mbedtls_pk_init(&key);
    return mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) == 0 &&
           mbedtls_rsa_gen_key(mbedtls_pk_rsa(key), mbedtls_ctr_drbg_random, &s_Random, bits, 65537) == 0;
}

// DER, laid out forwards: tag, length, contents.
Bytes Tlv(unsigned char tag, const Bytes& contents)
{
    Bytes out{tag};
    const size_t length = contents.size();
    if (length < 0x80)
        out.push_back(static_cast<unsigned char>(length));
    else if (length < 0x100)
        out.insert(out.end(), {0x81, static_cast<unsigned char>(length)});
    else
        out.insert(out.end(), {0x82, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Oid(const char* oid, size_t length) { return Tlv(MBEDTLS_ASN1_OID, Bytes(oid, oid + length)); }
Bytes Sequence(std::initializer_list<Bytes> parts) { return Tlv(MBEDTLS_ASN1_SEQUENCE | MBEDTLS_ASN1_CONSTRUCTED, Join(parts)); }
Bytes OctetString(const Bytes& bytes) { return Tlv(MBEDTLS_ASN1_OCTET_STRING, bytes); }
Bytes Integer(unsigned value) { return value < 0x80 ? Tlv(MBEDTLS_ASN1_INTEGER, {static_cast<unsigned char>(value)}) : Tlv(MBEDTLS_ASN1_INTEGER, {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)}); }

#define OID_BYTES(oid) oid, sizeof(oid) - 1

// The key's SEC1 DER.
Bytes KeyDer(mbedtls_pk_context& key)
{
    Bytes buffer(4096);
    const int length = mbedtls_pk_write_key_der(&key, buffer.data(), buffer.size());
    return length > 0 ? Bytes(buffer.end() - length, buffer.end()) : Bytes();
}

// DES-EDE3-CBC with PKCS#7 padding.
bool EncryptDes3Cbc(const unsigned char* key, const Bytes& iv, const Bytes& input, Bytes& output, size_t& outputLength)
{
    mbedtls_cipher_context_t cipher;
    mbedtls_cipher_init(&cipher);
    bool ok = mbedtls_cipher_setup(&cipher, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_DES_EDE3_CBC)) == 0 &&
              mbedtls_cipher_setkey(&cipher, key, 192, MBEDTLS_ENCRYPT) == 0 &&
              mbedtls_cipher_set_padding_mode(&cipher, MBEDTLS_PADDING_PKCS7) == 0 &&
              mbedtls_cipher_crypt(&cipher, iv.data(), iv.size(), input.data(), input.size(), output.data(), &outputLength) == 0;
    mbedtls_cipher_free(&cipher);
    return ok;
}

// PKCS#8 EncryptedPrivateKeyInfo of a P-256 key: PBES2 with PBKDF2 (HMAC-SHA1, the default PRF)
// and DES-EDE3-CBC with PKCS#7 padding.
Bytes EncryptedKey(mbedtls_pk_context& key, const std::string& password)
{
    const Bytes privateKeyInfo = Sequence({Integer(0), Sequence({Oid(OID_BYTES(MBEDTLS_OID_EC_ALG_UNRESTRICTED)), Oid(OID_BYTES(MBEDTLS_OID_EC_GRP_SECP256R1))}),
        OctetString(KeyDer(key))});
    const Bytes salt = {0x4B, 0x65, 0x73, 0x74, 0x75, 0x53, 0x61, 0x6C};
    const Bytes iv = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    constexpr unsigned kIterations = 2048;

    unsigned char derived[24];
    mbedtls_md_context_t hmac;
    mbedtls_md_init(&hmac);
    bool ok = mbedtls_md_setup(&hmac, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1) == 0 &&
              mbedtls_pkcs5_pbkdf2_hmac(&hmac, reinterpret_cast<const unsigned char*>(password.data()), password.size(), salt.data(), salt.size(),
                  kIterations, sizeof(derived), derived) == 0;
    mbedtls_md_free(&hmac);

    Bytes encrypted(privateKeyInfo.size() + 8);
    size_t encryptedLength = 0;
    ok = ok && EncryptDes3Cbc(derived, iv, privateKeyInfo, encrypted, encryptedLength);
    encrypted.resize(encryptedLength);
    if (!ok)
        return Bytes();
    const Bytes pbkdf2 = Sequence({Oid(OID_BYTES(MBEDTLS_OID_PKCS5_PBKDF2)), Sequence({OctetString(salt), Integer(kIterations)})});
    const Bytes scheme = Sequence({Oid(OID_BYTES(MBEDTLS_OID_DES_EDE3_CBC)), OctetString(iv)});
    return Sequence({Sequence({Oid(OID_BYTES(MBEDTLS_OID_PKCS5_PBES2)), Sequence({pbkdf2, scheme})}), OctetString(encrypted)});
}

struct Certificate
{
    const char* subject;
    mbedtls_pk_context* key;
    const char* issuer;
    mbedtls_pk_context* issuerKey;
    bool ca;
    unsigned serial;
    const char* notBefore;
    const char* notAfter;
    mbedtls_md_type_t digest;
    // Names of the subject-alternative-name extension, or none: DNS names, and IP addresses
    // written "ip:<address>".
    std::vector<std::string> names;
};

// DER and PEM of a certificate.
bool MakeCertificate(const Certificate& spec, Bytes& der, std::string& pem)
{
    mbedtls_x509write_cert writer;
    mbedtls_x509write_crt_init(&writer);
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    bool ok = mbedtls_mpi_lset(&serial, spec.serial) == 0;
    mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&writer, spec.digest);
    mbedtls_x509write_crt_set_subject_key(&writer, spec.key);
    mbedtls_x509write_crt_set_issuer_key(&writer, spec.issuerKey);
    ok = ok && mbedtls_x509write_crt_set_serial(&writer, &serial) == 0 &&
         mbedtls_x509write_crt_set_validity(&writer, spec.notBefore, spec.notAfter) == 0 &&
         mbedtls_x509write_crt_set_subject_name(&writer, spec.subject) == 0 && mbedtls_x509write_crt_set_issuer_name(&writer, spec.issuer) == 0 &&
         mbedtls_x509write_crt_set_basic_constraints(&writer, spec.ca ? 1 : 0, spec.ca ? 0 : -1) == 0 &&
         mbedtls_x509write_crt_set_subject_key_identifier(&writer) == 0 && mbedtls_x509write_crt_set_authority_key_identifier(&writer) == 0;
    if (spec.ca)
        ok = ok && mbedtls_x509write_crt_set_key_usage(&writer, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN) == 0;
    if (!spec.names.empty())
    {
        Bytes names;
        for (const std::string& name : spec.names)
        {
            Bytes entry;
            unsigned char address[16];
            if (name.compare(0, 3, "ip:") == 0 && inet_pton(AF_INET, name.c_str() + 3, address) == 1)
                entry = Tlv(MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7, Bytes(address, address + 4));
            else if (name.compare(0, 3, "ip:") == 0 && inet_pton(AF_INET6, name.c_str() + 3, address) == 1)
                entry = Tlv(MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7, Bytes(address, address + 16));
            else
                entry = Tlv(MBEDTLS_ASN1_CONTEXT_SPECIFIC | 2, Bytes(name.begin(), name.end()));
            names.insert(names.end(), entry.begin(), entry.end());
        }
        const Bytes extension = Tlv(MBEDTLS_ASN1_SEQUENCE | MBEDTLS_ASN1_CONSTRUCTED, names);
        ok = ok && mbedtls_x509write_crt_set_extension(&writer, OID_BYTES(MBEDTLS_OID_SUBJECT_ALT_NAME), 0, extension.data(), extension.size()) == 0;
    }
    Bytes buffer(8192);
    const int length = ok ? mbedtls_x509write_crt_der(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &s_Random) : -1;
    ok = length > 0;
    if (ok)
    {
        der.assign(buffer.end() - length, buffer.end());
        ok = mbedtls_x509write_crt_pem(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &s_Random) == 0;
        pem = ok ? std::string(reinterpret_cast<const char*>(buffer.data())) : std::string();
    }
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&writer);
    return ok;
}

bool WriteKeyPem(const std::string& name, mbedtls_pk_context& key)
{
    Bytes buffer(4096);
    return mbedtls_pk_write_key_pem(&key, buffer.data(), buffer.size()) == 0 && Write(name, std::string(reinterpret_cast<const char*>(buffer.data())));
}
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: %s <folder> [<default key password>]\n", argv[0]);
        return 2;
    }
    s_Folder = argv[1];
    uint8_t counter = 0;
    mbedtls_ctr_drbg_init(&s_Random);
    if (mbedtls_ctr_drbg_seed(&s_Random, FixedEntropy, &counter, nullptr, 0) != 0)
        return 1;

    mbedtls_pk_context rootKey, serverKey, clientKey, selfKey, rsaKey;
    if (!MakeEcKey(rootKey) || !MakeEcKey(serverKey) || !MakeEcKey(clientKey) || !MakeEcKey(selfKey) || !MakeRsaKey(rsaKey, 1024))
    {
        std::fprintf(stderr, "could not make the keys\n");
        return 1;
    }
    const char* root = "CN=Kestu Test Root CA,O=Kestu";
    const char* always = "20200101000000";
    const char* never = "20991231235959";
    const std::vector<std::string> hostNames = {"localhost", "127.0.0.1"};
    const struct
    {
        const char* name;
        Certificate spec;
    } certificates[] = {
        {"root-ca", {root, &rootKey, root, &rootKey, true, 1, always, never, MBEDTLS_MD_SHA256, {}}},
        {"server", {"CN=localhost,O=Kestu", &serverKey, root, &rootKey, false, 2, always, never, MBEDTLS_MD_SHA256, hostNames}},
        {"client", {"CN=Kestu Test Client,O=Kestu", &clientKey, root, &rootKey, false, 3, always, never, MBEDTLS_MD_SHA256, {}}},
        {"expired", {"CN=localhost,O=Kestu", &serverKey, root, &rootKey, false, 4, "20000101000000", "20001231235959", MBEDTLS_MD_SHA256, hostNames}},
        {"self-signed", {"CN=localhost,O=Kestu Self", &selfKey, "CN=localhost,O=Kestu Self", &selfKey, false, 5, always, never, MBEDTLS_MD_SHA256, hostNames}},
        {"sha1", {"CN=localhost,O=Kestu", &serverKey, root, &rootKey, false, 6, always, never, MBEDTLS_MD_SHA1, hostNames}},
        {"rsa1024", {"CN=localhost,O=Kestu", &rsaKey, root, &rootKey, false, 7, always, never, MBEDTLS_MD_SHA256, hostNames}},
        {"future", {"CN=localhost,O=Kestu", &serverKey, root, &rootKey, false, 8, "20980101000000", never, MBEDTLS_MD_SHA256, hostNames}},
        {"server-ip", {"CN=Kestu IP Server,O=Kestu", &serverKey, root, &rootKey, false, 9, always, never, MBEDTLS_MD_SHA256, {"ip:127.0.0.1"}}},
        {"server-other-ip", {"CN=Kestu IP Server,O=Kestu", &serverKey, root, &rootKey, false, 10, always, never, MBEDTLS_MD_SHA256, {"ip:10.0.0.1"}}},
    };
    bool ok = true;
    std::string serverPem, rootPem;
    for (const auto& certificate : certificates)
    {
        Bytes der;
        std::string pem;
        ok = ok && MakeCertificate(certificate.spec, der, pem) && Write(std::string(certificate.name) + ".pem", pem) &&
             Write(std::string(certificate.name) + ".der", der);
        if (std::strcmp(certificate.name, "server") == 0)
            serverPem = pem;
        if (std::strcmp(certificate.name, "root-ca") == 0)
            rootPem = pem;
    }
    const Bytes encrypted = EncryptedKey(serverKey, "kestu-test-password");
    ok = ok && Write("server-chain.pem", serverPem + rootPem) && WriteKeyPem("server-key.pem", serverKey) &&
         Write("server-key.der", KeyDer(serverKey)) && WriteKeyPem("client-key.pem", clientKey) && WriteKeyPem("self-signed-key.pem", selfKey) && !encrypted.empty() &&
         Write("server-key-encrypted.der", encrypted);
    if (argc == 3)
    {
        const Bytes withDefault = EncryptedKey(serverKey, argv[2]);
        ok = ok && !withDefault.empty() && Write("server-key-default.der", withDefault);
    }
    for (mbedtls_pk_context* key : {&rootKey, &serverKey, &clientKey, &selfKey, &rsaKey})
        mbedtls_pk_free(key);
    mbedtls_ctr_drbg_free(&s_Random);
    if (!ok)
        std::fprintf(stderr, "could not write the certificates into %s\n", s_Folder.c_str());
    return ok ? 0 : 1;
}
