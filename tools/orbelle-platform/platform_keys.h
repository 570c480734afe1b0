// Keys of the stand-in service platform, generated fresh for each run: Ed25519 key pairs for
// configuration files and discovery documents, an AES-256 key for discovery payloads, and a test
// CA with a server certificate for host names under ".test". None is ever the product's.
#pragma once

#include <QSslCertificate>
#include <QSslKey>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::standin {

std::string randomBytes(std::size_t count);
std::string base64(std::string_view bytes);

class Ed25519KeyPair {
public:
    static Ed25519KeyPair generate();
    // The pair of a kept 32-byte seed (the demo's keys live across runs).
    static Ed25519KeyPair fromSeed(std::string seed);
    const std::string& seed() const { return privateKey_; }
    const std::string& publicKey() const { return publicKey_; } // 32 bytes
    std::string sign(std::string_view message) const;           // 64 bytes

private:
    std::string publicKey_;
    std::string privateKey_; // 32-byte seed
};

struct AesGcmSealed {
    std::string nonce; // 12 bytes
    std::string ciphertext;
    std::string tag; // 16 bytes
};
AesGcmSealed sealAes256Gcm(std::string_view key, std::string_view plaintext, std::string_view associatedData);

// A certificate authority and server certificates issued by it (EC P-256, SHA-256).
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName = "Orbelle stand-in test CA");
    ~TestCertificateAuthority();
    TestCertificateAuthority(TestCertificateAuthority&&) noexcept;
    TestCertificateAuthority& operator=(TestCertificateAuthority&&) noexcept;

    // A CA kept from an earlier run; throws when the two do not read.
    static TestCertificateAuthority fromPem(const std::string& certificatePem, const std::string& keyPem);

    QSslCertificate certificate() const;
    std::string certificatePem() const;
    std::string keyPem() const;

    struct Issued {
        QSslCertificate certificate;
        QSslKey key;
        std::string certificatePem;
        std::string keyPem;
    };
    // A server certificate for the given DNS names (wildcards allowed, e.g. "*.orbelle.test").
    Issued issueServerCertificate(const std::vector<std::string>& dnsNames) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

struct StandInPlatformKeys {
    Ed25519KeyPair configuration;
    Ed25519KeyPair discovery;
    std::string discoveryAesKey; // 32 bytes
    std::string configurationKeyId = "orbelle-configuration-test";
    std::string discoveryKeyId = "orbelle-discovery-test";
    std::string decryptionKeyId = "orbelle-bootstrap-test";

    static StandInPlatformKeys generate();
};

} // namespace orbelle::standin
