#include "destinations/DestinationFactory.h"
#include "destinations/DestinationName.h"
#include "jobs/PrintRun.h"
#include "support/FakeJobObserver.h"
#include "support/FakeUsbPrinters.h"
#include "support/MessageOf.h"

#include <gtest/gtest.h>

namespace {

TEST(UsbDestinationName, UsbFormIsParsedAndChecked) {
    const TDestinationName usb = ParseDestination("USB:HP/LaserJet%204000?serial=ABC");
    EXPECT_EQ(usb.Kind, TDestinationName::TKind::Usb);
    EXPECT_EQ(usb.Name, "HP/LaserJet%204000?serial=ABC");
    EXPECT_EQ(usb.PortName(), "usb:HP/LaserJet%204000?serial=ABC");
    const TDestinationName file = ParseDestination("file:usb:x");
    EXPECT_EQ(file.Kind, TDestinationName::TKind::Device);
    EXPECT_EQ(file.Name, "./usb:x");
    const struct {
        const char* Typed;
        bool Refused;
    } cases[] = {{"usb:HP/LaserJet", false}, {"usb:HP/X?serial=1", false}, {"usb:HP", true},
                 {"usb:/X", true},           {"usb:HP/X?speed=9", true},   {"usb:HP/X%4", true}};
    for (const auto& c : cases) {
        bool refused = false;
        try {
            // Nothing is plugged in here: whether the printer is there is the job's to find.
            CheckDestination(ParseDestination(c.Typed));
        } catch (const EDestinationError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.Refused) << c.Typed;
    }
}

TEST(UsbDestination, JobReachesThePrinterItsNameFitsWhateverItsNumber) {
    TFakeUsbPrinters tree;
    const std::string a = tree.Add(0, "MFG:Acme;MDL:Fast Jet;SN:A1;");
    const std::string b = tree.Add(1, "MFG:Acme;MDL:Fast Jet;SN:B2;");
    TTempDir dir;
    const std::string bytes = PatternBytes(5000, 4);
    TFakeJobObserver observer;
    const std::optional<TJobOutcome> outcome =
        RunPrint(TJobRequest::File(dir.Write("a.prn", bytes)),
                 ParseDestination("usb:Acme/Fast%20Jet?serial=B2"), {}, observer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Grade, TJobGrade::Delivered);
    EXPECT_TRUE(ReadWholeFile(b) == bytes);
    EXPECT_EQ(ReadWholeFile(a), "");
}

TEST(UsbDestination, PrinterNotPluggedInFailsTheRunAndSaysSo) {
    TFakeUsbPrinters tree;
    tree.Add(0, "MFG:Acme;MDL:Fast Jet;SN:A1;");
    TTempDir dir;
    TFakeJobObserver observer;
    const std::string message = MessageOf([&] {
        RunPrint(TJobRequest::File(dir.Write("a.prn", "x")), ParseDestination("usb:HP/X"), {},
                 observer);
    });
    EXPECT_NE(message.find("The USB printer HP/X is not plugged in"), std::string::npos) << message;
}

} // namespace
