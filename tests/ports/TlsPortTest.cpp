#include "ports/TlsPort.h"
#include "CapturePrinter.h"
#include "TlsServer.h"
#include "ports/PortFactory.h"
#include "ports/TlsPins.h"
#include "support/MessageOf.h"
#include "support/TempDir.h"
#include "support/TempRegistry.h"
#include "support/TestBytes.h"
#include "support/TestCertificate.h"

#include <gtest/gtest.h>

namespace {

std::string SendOverTls(TTlsPort& port, const std::string& bytes) {
    StartSocketsOnce();
    std::string outcome = MessageOf([&] {
        for (size_t at = 0; at < bytes.size();) {
            const auto n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
            int32_t done = 0;
            port.Write(bytes.data() + at, n, done);
            ASSERT_EQ(done, n);
            at += static_cast<size_t>(done);
        }
        port.Close();
    });
    port.Abort();
    return outcome;
}

TEST(TlsPort, JobArrivesByteExactAndTheCertificateIsPinnedOnFirstUse) {
    const TTempRegistry store;
    TTempDir dir;
    const TTestCertificate certificate = MakeCertificate(dir, "printer");
    TTlsServer printer(certificate.Certificate, certificate.Key);
    const std::string bytes = PatternBytes(300001, 5);
    for (int job = 0; job < 2; ++job) { // the second meets its pin
        TTlsPort port(printer.Address());
        ASSERT_EQ(SendOverTls(port, bytes), "(nothing raised)") << job;
        EXPECT_EQ(PinnedFingerprint(printer.Address()), certificate.Fingerprint);
    }
    ASSERT_TRUE(printer.WaitForJobs(2));
    for (size_t job = 0; job < 2; ++job) {
        EXPECT_TRUE(printer.Jobs().at(job) == bytes) << job;
        EXPECT_TRUE(printer.ClosedCleanly().at(job)) << job;
    }
}

TEST(TlsPort, ChangedCertificateIsRefusedWithBothFingerprintsAndNothingIsSent) {
    const TTempRegistry store;
    TTempDir dir;
    const TTestCertificate before = MakeCertificate(dir, "before");
    const TTestCertificate now = MakeCertificate(dir, "now");
    TTlsServer printer(now.Certificate, now.Key);
    PinFingerprint(printer.Address(), before.Fingerprint);
    TTlsPort port(printer.Address());
    const std::string outcome = SendOverTls(port, "secret job");
    EXPECT_NE(outcome.find("pinned SHA-256 " + before.Fingerprint), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("shown now SHA-256 " + now.Fingerprint), std::string::npos) << outcome;
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), "");
    EXPECT_EQ(PinnedFingerprint(printer.Address()), before.Fingerprint); // the pin stays
}

TEST(TlsPort, PeerThatSpeaksNoTlsFailsWithinTheHandshakesBound) {
    const TTempRegistry store;
    TCapturePrinter raw;
    TTlsTimes times;
    times.Handshake = std::chrono::milliseconds(300);
    TTlsPort port(raw.Address(), times);
    const std::string outcome = SendOverTls(port, "x");
    EXPECT_EQ(outcome.rfind("Error Open TLS tls:" + raw.Address() + ". ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("(10060)"), std::string::npos) << outcome;
}

// The job fails with the connection's error: a reset is never a success.
TEST(TlsPort, PrinterThatResetsTheConnectionFailsTheJobAndNothingElse) {
    const TTempRegistry store;
    TTempDir dir;
    const TTestCertificate certificate = MakeCertificate(dir, "printer");
    TTlsServer printer(certificate.Certificate, certificate.Key);
    printer.ResetAfter(20000);
    TTlsPort port(printer.Address());
    const std::string outcome = SendOverTls(port, PatternBytes(size_t{4} << 20, 7));
    EXPECT_EQ(outcome.rfind("Error Write tls:" + printer.Address() + ". ", 0), 0u) << outcome;
}

TEST(TlsPort, PortIs9143UnlessGiven) {
    EXPECT_EQ(TTlsPort("192.0.2.10").HostPort(), "192.0.2.10:9143");
    EXPECT_EQ(TTlsPort("printer.example:443").HostPort(), "printer.example:443");
    EXPECT_EQ(TTlsPort("[2001:db8::1]").HostPort(), "[2001:db8::1]:9143");
    EXPECT_EQ(TTlsPort("[2001:db8::1]:9").HostPort(), "[2001:db8::1]:9");
}

} // namespace
