/*
 * Builds the TLS server context from a key and a certificate kept as two PEM files in one folder.
 * Init looks at which files exist: with both missing it calls Generate, with one missing it
 * refuses. It then loads the pair from disk whether new or old, so a fresh pair passes the same
 * matching check as an existing one. The object's context and fingerprint are replaced only after
 * that check, so a failed Init leaves earlier ones in place.
 */
#include "libkor/net/ZOT_NetCertificate.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/system/ZOT_System.h"

#include <cerrno>
#include <cstdio>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Removes the oldest entry from the calling thread's OpenSSL error queue, so a second call reports
// the next entry, not the same one.
std::string LastSslError() {
    char text[256] = "";
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    return text;
}

// 0, or the errno (or outcome code) of the step that failed.
uint32_t WriteWhole(const std::string& path, const std::string& content) {
    ZOT_ReplaceFile file; // mode 0600, lands by rename
    // A failure that left errno at 0 is reported as EIO, because the caller reads 0 as success.
    if (!file.Open(path.c_str()) || !file.Write(content.data(), content.size()))
        return errno ? static_cast<uint32_t>(errno) : EIO;
    return file.Commit();
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer refers to memory the BIO owns, so the bytes are copied out before Generate frees
    // it.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// Makes a key and a self-signed certificate and writes them to the two paths (key first). false with *why
// (the file and the reason) when it could not; neither file is then left.
bool Generate(const std::string& keyPath, const std::string& certPath, std::string* why) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    BIO* keyBio = BIO_new(BIO_s_mem());
    BIO* certBio = BIO_new(BIO_s_mem());
    // Any of the four may be null; the OpenSSL free calls at the end accept null, so every outcome
    // shares one cleanup path.
    bool ok = key && cert && keyBio && certBio;
    if (ok) {
        unsigned char serial[16];
        ok = RAND_bytes(serial, sizeof(serial)) == 1;
        serial[0] &= 0x7F; // a positive serial number
        BIGNUM* bn = ok ? BN_bin2bn(serial, sizeof(serial), nullptr) : nullptr;
        // The serial is written into the integer the certificate already owns, which leaves only
        // bn to free.
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    if (ok) {
        char host[260] = "";
        if (!ZOT_GetHostName(host, sizeof(host)) || !*host) snprintf(host, sizeof(host), "trovsrs");
        X509_NAME* name = X509_get_subject_name(cert);
        // Version 2 means X.509 v3, since the field counts from zero. The start lies a day back so
        // that a client whose clock runs up to a day behind still accepts the certificate. The
        // subject must be filled before it is copied as issuer, and signing comes last because the
        // signature covers all the other fields.
        ok = X509_set_version(cert, 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert), -86400) &&
             X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 86400) &&
             X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<unsigned char*>(host), -1,
                                        -1, 0) == 1 &&
             X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, key) == 1 &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    // No cipher is given, so loading the key needs no passphrase and the file mode alone limits
    // who can read it.
    ok = ok && PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
         PEM_write_bio_X509(certBio, cert) == 1;
    if (!ok) *why = "the key or certificate cannot be made: " + LastSslError();
    // The first failure ends the loop, so *why keeps describing the step that went wrong.
    for (const auto& [path, bio] : {std::pair<const std::string&, BIO*>{keyPath, keyBio}, {certPath, certBio}}) {
        if (!ok) break;
        if (const uint32_t code = WriteWhole(path, BioText(bio)); code != 0) {
            *why = "cannot write " + path + ": " + ZOT_GetErrorText(code);
            ok = false;
        }
    }
    if (!ok) {
        // Both were missing: a key without its certificate would stop every later start, so the pair is
        // made again from nothing at the next one.
        unlink(keyPath.c_str());
        unlink(certPath.c_str());
        char folder[4096] = "";
        // Syncing after the removals matters because a crash could otherwise bring back one file
        // alone, which Init refuses.
        if (ZOT_GetDirName(keyPath.c_str(), folder, sizeof(folder))) ZOT_SyncFolder(folder);
    }
    BIO_free(keyBio);
    BIO_free(certBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

ZOT_NetCertificate::~ZOT_NetCertificate() {
    if (m_context) SSL_CTX_free(m_context);
}

int ZOT_NetCertificate::Init(const char* dir, uint32_t* error) {
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (!dir || !*dir) {
        *error = ZOT_NET_ERR_INVALID;
        return 0;
    }
    const std::string keyPath = std::string(dir) + "/" + KEY_FILE;
    const std::string certPath = std::string(dir) + "/" + CERT_FILE;
    const bool haveKey = ZOT_IsFileExists(keyPath.c_str()), haveCert = ZOT_IsFileExists(certPath.c_str());
    if (!haveKey && !haveCert) {
        // The result is ignored: if the folder is still missing, writing the key fails and
        // Generate reports it.
        if (!ZOT_IsPathExists(dir)) ZOT_CreateDirectory(dir, 0700, nullptr);
        std::string why;
        if (!Generate(keyPath, certPath, &why)) {
            ZOT_REPORT(5, "ZOT_NetCertificate::Init: cannot create the server key and certificate in %s - %s",
                       dir, why.c_str());
            *error = ZOT_NET_ERR_TLS;
            return 0;
        }
        ZOT_REPORT(3, "ZOT_NetCertificate::Init: created a server key and self-signed certificate in %s",
                   dir);
    } else if (!haveKey || !haveCert) {
        ZOT_REPORT(5,
                   "ZOT_NetCertificate::Init: %s holds only one of %s and %s; restore the other or remove "
                   "both to make a new pair",
                   dir, KEY_FILE, CERT_FILE);
        *error = ZOT_NET_ERR_TLS;
        return 0;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        *error = ZOT_NET_ERR_TLS;
        return 0;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    // With no session cache and no tickets, clients have nothing to resume from, so each
    // connection makes a full handshake.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(context, 0);
    if (SSL_CTX_use_certificate_file(context, certPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        ZOT_REPORT(5, "ZOT_NetCertificate::Init: cannot load the server key and certificate from %s - %s",
                   dir, LastSslError().c_str());
        SSL_CTX_free(context);
        *error = ZOT_NET_ERR_TLS;
        return 0;
    }
    // Borrowed from the context, so it must not be freed here.
    X509* cert = SSL_CTX_get0_certificate(context);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    m_fingerprint.clear();
    if (cert && X509_digest(cert, EVP_sha256(), digest, &size) == 1) {
        static const char hex[] = "0123456789abcdef";
        // High half first: byte 0xA7 becomes "a7", and the 32 digest bytes give 64 digits.
        for (unsigned int k = 0; k < size; ++k) {
            m_fingerprint += hex[digest[k] >> 4];
            m_fingerprint += hex[digest[k] & 15];
        }
    }
    // A repeated Init drops this object's reference to the old context. Existing SSL objects hold
    // their own, but a bare pointer from GetContext does not.
    if (m_context) SSL_CTX_free(m_context);
    m_context = context;
    return 1;
}
