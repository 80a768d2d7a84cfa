#pragma once
// Certificates for TLS tests: the server's own HTTPS and the servers the server calls.

#include <string>

namespace tavro::server::test {

/// Writes a self-signed certificate for `host` (an IPv4 address or a DNS name, in the subject and
/// as the subject alternative name) and its key, as PEM files. Trusting the certificate file
/// trusts the server that presents it.
void writeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile,
                                const std::string &host = "127.0.0.1");

} // namespace tavro::server::test
