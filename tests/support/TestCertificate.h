#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <stdexcept>
#include <string>

// A printer's certificate of the test's own: the key and the certificate's files, and its
// SHA-256 fingerprint as openssl gives it.
struct TTestCertificate {
    std::string Key, Certificate, Fingerprint;
};

inline TTestCertificate MakeCertificate(const TTempDir& dir, const std::string& name) {
    TTestCertificate made{dir.Path(name + ".key"), dir.Path(name + ".pem"), {}};
    const TProgramRun request =
        RunToEnd({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=" + name, "-days", "2",
                  "-keyout", made.Key, "-out", made.Certificate});
    if (request.Status != 0)
        throw std::runtime_error("openssl req: " + request.Err);
    const TProgramRun print = RunToEnd(
        {"/usr/bin/openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", made.Certificate});
    const auto equals = print.Out.find('=');
    if (print.Status != 0 || equals == std::string::npos)
        throw std::runtime_error("openssl x509: " + print.Err);
    made.Fingerprint = print.Out.substr(equals + 1, print.Out.find('\n') - equals - 1);
    return made;
}
