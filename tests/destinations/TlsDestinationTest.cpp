#include "TlsServer.h"
#include "destinations/DestinationFactory.h"
#include "destinations/DestinationName.h"
#include "jobs/PrintRun.h"
#include "support/FakeJobObserver.h"
#include "support/TempRegistry.h"
#include "support/TestCertificate.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsDestinationName, TlsFormIsParsedAndChecked) {
    const TDestinationName tls = ParseDestination("TLS:192.0.2.10:9144");
    EXPECT_EQ(tls.Kind, TDestinationName::TKind::Tls);
    EXPECT_EQ(tls.Name, "192.0.2.10:9144");
    EXPECT_EQ(tls.PortName(), "tls:192.0.2.10:9144");
    EXPECT_EQ(ParseDestination("file:tls:x").Name, "./tls:x");
    const struct {
        const char* Typed;
        bool Refused;
    } cases[] = {{"tls:192.0.2.10", false},
                 {"tls:[2001:db8::1]:9143", false},
                 {"tls:", true},
                 {"tls:192.0.2.10:0", true},
                 {"tls:192.0.2.10:x", true}};
    for (const auto& c : cases) {
        bool refused = false;
        try {
            CheckDestination(ParseDestination(c.Typed));
        } catch (const EDestinationError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.Refused) << c.Typed;
    }
}

TEST(TlsDestination, FileJobThroughTheFactoryArrivesWhole) {
    const TTempRegistry store;
    TTempDir dir;
    const TTestCertificate certificate = MakeCertificate(dir, "printer");
    TTlsServer printer(certificate.Certificate, certificate.Key);
    const std::string bytes = PatternBytes(50000, 6);
    TFakeJobObserver observer;
    const std::optional<TJobOutcome> outcome =
        RunPrint(TJobRequest::File(dir.Write("a.prn", bytes)),
                 ParseDestination("tls:" + printer.Address()), {}, observer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Grade, TJobGrade::Delivered);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_TRUE(printer.Jobs().at(0) == bytes);
}

} // namespace
