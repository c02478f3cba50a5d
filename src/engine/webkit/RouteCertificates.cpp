/*
 * Makes, in memory with OpenSSL, a signing authority and, for each host, a certificate signed by
 * it plus a TLS server context that presents it. Make creates the authority and two keys once and
 * then fills a map with the hosts still absent from it; the lookups only read that map, so they
 * find nothing until Make has run. The leaves share one key, separate from the authority's.
 */
#include "engine/webkit/RouteCertificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace engine::wk {
namespace {

// 30 days, 2592000 seconds, counted from the moment of making.
constexpr long kValidSeconds = 30L * 24 * 3600;

// One deleter for the OpenSSL types used here; the pointer's type picks the overload.
struct TFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(X509* c) const { X509_free(c); }
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
    void operator()(BIO* b) const { BIO_free(b); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// `value` is in OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. X509_add_ext stores a copy, so `ext` is still freed here.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    TOwned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool IsAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// A certificate for `subject` signed by `issuerKey` (self-signed when issuer is null).
TOwned<X509> NewCertificate(const std::string& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
    TOwned<X509> cert(X509_new());
    if (!cert) return {};
    // The version field counts from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return {};
    // Clears the top bit, so the number stays positive and within 16 bytes when encoded: a first
    // byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // Writes into the certificate's own serial field, so `sn` is not a second object to free.
    ASN1_INTEGER* sn = bn ? BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) : nullptr;
    BN_free(bn);
    if (!sn) return {};
    // Valid from an hour ago, so that a peer whose clock runs a little behind accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer ? issuer : cert.get();
    bool ok;
    if (authority) {
        // pathlen:0 lets the authority sign leaves but no further authorities.
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        const std::string alt = (IsAddress(subject) ? "IP:" : "DNS:") + subject;
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), signer, NID_subject_alt_name, alt.c_str());
    }
    // Signing comes last because the signature covers the fields set above. X509_sign returns the
    // signature's size, so zero or less is a failure.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return {};
    return cert;
}

std::string Pem(X509* cert) {
    TOwned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    char* data = nullptr;
    // `data` points into the BIO's own buffer and must be copied before `bio` goes.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

}  // namespace

struct TRouteCertificates::TState {
    TOwned<EVP_PKEY> authorityKey, leafKey;
    TOwned<X509> authority;
    struct TLeaf {
        TOwned<X509> cert;
        TOwned<SSL_CTX> server;
        std::string pem;
    };
    std::map<std::string, TLeaf> leaves;
};

TRouteCertificates::TRouteCertificates() : state_(std::make_unique<TState>()) {}
TRouteCertificates::~TRouteCertificates() = default;

bool TRouteCertificates::Make(const std::vector<std::string>& hosts, std::string& error) {
    auto& s = *state_;
    // The authority is assigned after both keys, so a failed attempt leaves it null and the next
    // call makes everything anew.
    if (!s.authority) {
        s.authorityKey.reset(EVP_EC_gen("P-256"));
        s.leafKey.reset(EVP_EC_gen("P-256"));
        if (s.authorityKey && s.leafKey)
            s.authority = NewCertificate("Corvane local authority", s.authorityKey.get(), nullptr, s.authorityKey.get(), true);
        if (!s.authority) {
            error = "cannot make the local certificate authority";
            return false;
        }
    }
    for (const auto& host : hosts) {
        // A host already made keeps its leaf, so a context pointer handed out earlier stays valid
        // over later calls.
        if (host.empty() || s.leaves.count(host)) continue;
        TState::TLeaf leaf;
        leaf.cert = NewCertificate(host, s.leafKey.get(), s.authority.get(), s.authorityKey.get(), false);
        leaf.server.reset(leaf.cert ? SSL_CTX_new(TLS_server_method()) : nullptr);
        // The context takes its own references to the certificate and the shared key.
        if (!leaf.server || SSL_CTX_use_certificate(leaf.server.get(), leaf.cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(leaf.server.get(), s.leafKey.get()) != 1) {
            error = "cannot make a certificate for " + host;
            // Leaves made before the failing host stay in the map; a repeated call skips them.
            return false;
        }
        SSL_CTX_set_min_proto_version(leaf.server.get(), TLS1_2_VERSION);
        leaf.pem = Pem(leaf.cert.get());
        s.leaves.emplace(host, std::move(leaf));
    }
    return true;
}

std::string TRouteCertificates::LeafPem(const std::string& host) const {
    auto it = state_->leaves.find(host);
    return it == state_->leaves.end() ? std::string() : it->second.pem;
}

std::string TRouteCertificates::AuthorityPem() const { return state_->authority ? Pem(state_->authority.get()) : std::string(); }

SSL_CTX* TRouteCertificates::ServerContext(const std::string& host) const {
    auto it = state_->leaves.find(host);
    return it == state_->leaves.end() ? nullptr : it->second.server.get();
}

}  // namespace engine::wk
