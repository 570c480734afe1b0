/*
 * Wraps OpenSSL for key generation, Ed25519 signing, AES-GCM sealing and a small certificate
 * authority. Keys and certificates cross the interface as raw byte strings, PEM text or Qt
 * objects, so OpenSSL handles stay inside. The authority builds a self-signed certificate, or
 * reads a kept one, and then uses its name, key identifier and private key to issue server
 * certificates. Failed OpenSSL results that are checked end in one exception type through a common
 * helper.
 */
#include "tools/orbelle-platform/platform_keys.h"

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace orbelle::standin {
namespace {

[[noreturn]] void opensslFailure(const char* what) {
    throw std::runtime_error(std::string("stand-in platform: ") + what + " failed");
}

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Takes ownership of the BIO. The data pointer refers to the BIO's own memory, so the text must be
// copied before the BIO is freed.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

std::string certificatePemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_X509(bio, certificate) != 1) opensslFailure("writing a certificate");
    return bioText(bio);
}

// No cipher or passphrase is given, so the PEM is unencrypted and can be read back by fromPem and
// QSslKey without a password.
std::string keyPemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        opensslFailure("writing a key");
    return bioText(bio);
}

// The context supplies what symbolic values refer to: "hash" is computed from the certificate's
// own public key, and "keyid" is taken from the issuer's subject key identifier. The issuer must
// therefore already carry that identifier when "keyid" is used.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) opensslFailure("adding an extension");
    // X509_add_ext stores a copy, so this one still has to be freed.
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate without an issuer. The caller sets the issuer name and the
// extensions and signs last, because the signature covers all of these fields.
CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertPtr certificate(X509_new());
    if (!certificate) opensslFailure("X509_new");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate.get(), 2);
    const std::string serial = randomBytes(16);
    // Takes 15 of the 16 random bytes, giving a serial of at most 120 bits, within the 20 octets
    // X.509 allows.
    BIGNUM* bn = BN_bin2bn(bytesOf(serial), 15, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(certificate.get()));
    BN_free(bn);
    // Valid from an hour ago: TLS verification uses the real clock, whatever a test's clock says.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // 30 * 24 * 3600 is 2,592,000 seconds from now. This applies to the authority's own
    // certificate too, so a kept one also runs out.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

KeyPtr newEcKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) opensslFailure("EC key generation");
    return key;
}

} // namespace

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        opensslFailure("RAND_bytes");
    return bytes;
}

// Standard alphabet with padding, not the URL variant: a 32-byte key gives 44 characters and a
// 64-byte signature 88.
std::string base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

Ed25519KeyPair Ed25519KeyPair::generate() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) opensslFailure("Ed25519 key generation");
    Ed25519KeyPair pair;
    std::size_t length = 32;
    pair.publicKey_.resize(32);
    pair.privateKey_.resize(32);
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicKey_.data()),
                                    &length) != 1)
        opensslFailure("reading the public key");
    // The length is both input and output: it states the buffer size going in and the bytes
    // written coming out, so it is set again before the second read.
    length = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(pair.privateKey_.data()),
                                     &length) != 1)
        opensslFailure("reading the private key");
    return pair;
}

// The public key is derived from the seed, so keeping the 32 seed bytes is enough to restore the
// pair. A seed of any other length throws.
Ed25519KeyPair Ed25519KeyPair::fromSeed(std::string seed) {
    KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(seed), seed.size()));
    if (!key || seed.size() != 32) opensslFailure("reading an Ed25519 seed");
    Ed25519KeyPair pair;
    std::size_t length = 32;
    pair.publicKey_.resize(32);
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicKey_.data()),
                                    &length) != 1)
        opensslFailure("reading the public key");
    // Moved only now, since the key above was built from the seed's buffer.
    pair.privateKey_ = std::move(seed);
    return pair;
}

std::string Ed25519KeyPair::sign(std::string_view message) const {
    KeyPtr key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(privateKey_), privateKey_.size()));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // No digest is named because Ed25519 does its own hashing, and it accepts the message only in
    // one call, not in pieces. Signatures are deterministic: the same key and message give the
    // same 64 bytes.
    const bool ok = key && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   bytesOf(message), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) opensslFailure("Ed25519 signing");
    return signature;
}

AesGcmSealed sealAes256Gcm(std::string_view key, std::string_view plaintext,
                           std::string_view associatedData) {
    AesGcmSealed sealed;
    // A fresh nonce for each call, since repeating one under the same key breaks GCM's secrecy and
    // its authentication.
    sealed.nonce = randomBytes(12);
    sealed.ciphertext.resize(plaintext.size());
    sealed.tag.resize(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The order is fixed by GCM: key and nonce, associated data (passed with a null output),
    // plaintext, final step, and only then the tag. The ciphertext is as long as the plaintext,
    // and the final step writes no more bytes, hence its null output.
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(sealed.nonce)) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &length, bytesOf(associatedData),
                          static_cast<int>(associatedData.size())) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(sealed.ciphertext.data()), &length,
                          bytesOf(plaintext), static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, nullptr, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || key.size() != 32) opensslFailure("AES-256-GCM sealing");
    return sealed;
}

struct TestCertificateAuthority::Data {
    KeyPtr key;
    CertPtr certificate;
};

// Self-signed: subject and issuer are the same name, and the certificate is signed with its own
// key. The subject key identifier added here is what issued certificates later point back to.
TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : d_(std::make_unique<Data>()) {
    d_->key = newEcKey();
    d_->certificate = newCertificate(d_->key.get(), commonName);
    X509_set_issuer_name(d_->certificate.get(), X509_get_subject_name(d_->certificate.get()));
    addExtension(d_->certificate.get(), d_->certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(d_->certificate.get(), d_->certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(d_->certificate.get(), d_->certificate.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(d_->certificate.get(), d_->key.get(), EVP_sha256()) == 0) opensslFailure("signing the CA");
}

// Defaulted here rather than in the header because unique_ptr can destroy Data only where its type
// is complete.
TestCertificateAuthority::~TestCertificateAuthority() = default;
// A moved-from authority holds no Data, so it may only be destroyed or assigned to.
TestCertificateAuthority::TestCertificateAuthority(TestCertificateAuthority&&) noexcept = default;
TestCertificateAuthority& TestCertificateAuthority::operator=(TestCertificateAuthority&&) noexcept = default;

std::string TestCertificateAuthority::certificatePem() const {
    return certificatePemOf(d_->certificate.get());
}

std::string TestCertificateAuthority::keyPem() const {
    return keyPemOf(d_->key.get());
}

TestCertificateAuthority TestCertificateAuthority::fromPem(const std::string& certificatePem,
                                                           const std::string& keyPem) {
    // The default constructor makes a complete new authority first; its certificate and key are
    // then both replaced.
    TestCertificateAuthority ca;
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    ca.d_->certificate.reset(PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr));
    ca.d_->key.reset(PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr));
    // Both BIOs are freed before the results are checked, so a failed read releases them too.
    BIO_free(certificateBio);
    BIO_free(keyBio);
    if (!ca.d_->certificate || !ca.d_->key) opensslFailure("reading a kept CA");
    return ca;
}

QSslCertificate TestCertificateAuthority::certificate() const {
    return QSslCertificate(QByteArray::fromStdString(certificatePem()), QSsl::Pem);
}

TestCertificateAuthority::Issued
TestCertificateAuthority::issueServerCertificate(const std::vector<std::string>& dnsNames) const {
    KeyPtr key = newEcKey();
    CertPtr certificate = newCertificate(key.get(), dnsNames.empty() ? "stand-in" : dnsNames.front());
    // Clients build the chain by matching this name with the authority's subject.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(d_->certificate.get()));
    // Two names such as discovery.orbelle.test and *.orbelle.test become
    // "DNS:discovery.orbelle.test,DNS:*.orbelle.test".
    std::string names;
    for (const auto& name : dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + name;
    addExtension(certificate.get(), d_->certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), d_->certificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), d_->certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), d_->certificate.get(), NID_authority_key_identifier, "keyid");
    if (!names.empty())
        addExtension(certificate.get(), d_->certificate.get(), NID_subject_alt_name, names.c_str());
    if (X509_sign(certificate.get(), d_->key.get(), EVP_sha256()) == 0)
        opensslFailure("signing a certificate");
    Issued issued;
    issued.certificatePem = certificatePemOf(certificate.get());
    issued.keyPem = keyPemOf(key.get());
    issued.certificate = QSslCertificate(QByteArray::fromStdString(issued.certificatePem), QSsl::Pem);
    issued.key = QSslKey(QByteArray::fromStdString(issued.keyPem), QSsl::Ec, QSsl::Pem);
    return issued;
}

StandInPlatformKeys StandInPlatformKeys::generate() {
    // Filled by position: configuration pair, discovery pair, AES key. The first two share a type,
    // so swapping those fields in the struct would exchange them without a compile error. The key
    // ids keep their defaults.
    StandInPlatformKeys keys{Ed25519KeyPair::generate(), Ed25519KeyPair::generate(), randomBytes(32)};
    return keys;
}

} // namespace orbelle::standin
