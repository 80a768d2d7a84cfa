/*
 * Writes a throwaway TLS identity for tests. A fresh P-256 key signs a version-3 certificate that
 * names `host` as both subject and issuer, lasts one hour, and carries `host` again as a subject
 * alternative name. The certificate and key are then written as PEM files.
 */
#include "tests/server/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace tavro::server::test {

void writeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile, const std::string &host)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // The value 2 selects X.509 version 3, which is the version that may carry the
    // subject-alternative-name extension added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // The certificate is valid from now until 3600 seconds later, which is ample for one test run.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(host.c_str()), -1, -1, 0);
    // Issuer equals subject, and the certificate is signed with its own key further down, so it is
    // self-signed.
    X509_set_issuer_name(cert, name);
    const bool isAddress = host.find_first_not_of("0123456789.") == std::string::npos;
    const std::string altName = (isAddress ? "IP:" : "DNS:") + host;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // If the extension cannot be built, the certificate is still signed and written, but without
    // an alternative name.
    if (X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altName.c_str())) {
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE *out = std::fopen(certFile.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

} // namespace tavro::server::test
