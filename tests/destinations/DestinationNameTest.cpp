#include "destinations/DestinationName.h"
#include "destinations/DestinationFactory.h"
#include "platform/Devices.h"
#include "ports/Port.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/Watchdog.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TKind = TDestinationName::TKind;

TEST(DestinationName, TypedFormsNameTheKindOfPrinter) {
    // A file named as a device the system maps to a device file (LPT1 is /dev/lp0 on Linux)
    // is the file of the current folder; Windows reserves the name in every folder, so there
    // it stays the name.
    const std::string fileLpt1 = DevicePath("LPT1") != "LPT1" ? "./LPT1" : "LPT1";
    const struct {
        std::string Destination;
        TKind Kind;
        std::string Name;
        int LptIndex;
    } cases[] = {
        {"IP:192.0.2.10", TKind::Network, "192.0.2.10", -1},
        {"ip:192.0.2.10:9101", TKind::Network, "192.0.2.10:9101", -1},
        {"IP:", TKind::Network, "", -1},
        {"file:c.prn", TKind::Device, "c.prn", -1},
        {"FILE:/tmp/x", TKind::Device, "/tmp/x", -1},
        {"file:LPT1", TKind::Device, fileLpt1, -1},
        {"file:ip:x", TKind::Device, "./ip:x", -1},
        {"spooler:Office Laser", TKind::Spooler, "Office Laser", -1},
        {"SPOOLER:x:y", TKind::Spooler, "x:y", -1},
        {"LPT1", TKind::Lpt, "LPT1", 0},
        {"lpt2", TKind::Lpt, "LPT2", 1},
        {"LPT3", TKind::Device, "LPT3", -1},
        {"/dev/usb/lp0", TKind::Device, "/dev/usb/lp0", -1},
        {"IPP", TKind::Device, "IPP", -1},
    };
    for (const auto& c : cases) {
        const TDestinationName target = ParseDestination(c.Destination);
        EXPECT_EQ(target.Kind, c.Kind) << c.Destination;
        EXPECT_EQ(target.Name, c.Name) << c.Destination;
        EXPECT_EQ(target.LptIndex, c.LptIndex) << c.Destination;
    }
}

TEST(DestinationName, PortNameIsWhatThePortFactoryOpens) {
    EXPECT_EQ(ParseDestination("ip:192.0.2.10:9101").PortName(), "IP:192.0.2.10:9101");
    EXPECT_EQ(ParseDestination("lpt2").PortName(), "LPT2");
    EXPECT_EQ(ParseDestination("file:LPT1").PortName(), "./LPT1");
    EXPECT_EQ(TDestinationName::Lpt(0).PortName(), "LPT1");
    // The window adds "IP:" to whatever its address field holds; the port judges it later.
    EXPECT_EQ(TDestinationName::Network("").PortName(), "IP:");
}

TEST(DestinationName, CheckRefusesWhatCannotBeSentTo) {
    TTempDir dir;
    const std::string existing = dir.Write("c.prn", "x");
    const struct {
        std::string Typed;
        bool Refused;
    } cases[] = {
        {"IP:192.0.2.10", false},      {"IP:192.0.2.10:0", true}, {"IP:192.0.2.10:65536", true},
        {"IP:192.0.2.10:9100x", true}, {existing, true},          {"file:" + existing, false},
        {dir.Path("new.prn"), false},  {"spooler:Office", false}, {"LPT1", false},
    };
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

// "file:PATH" writes into the file whether it exists or not; a device name never makes one.
TEST(DestinationName, FileDestinationIsMadeWhenMissing) {
    TTempDir dir;
    const std::string path = dir.Path("new.prn");
    for (const std::string& bytes : {std::string("first"), std::string("second")}) {
        const std::unique_ptr<TPrinterObj> printer =
            CreateDestination(ParseDestination("file:" + path));
        ASSERT_TRUE(printer->Open());
        WriteString(*printer, bytes);
        printer->Close();
        EXPECT_EQ(ReadWholeFile(path), bytes); // emptied first, then the job
    }
    const std::string other = dir.Path("other.prn");
    const std::unique_ptr<TPrinterObj> device = CreateDestination(ParseDestination(other));
    ASSERT_TRUE(device->Open());
    EXPECT_THROW(WriteString(*device, "x"), EPortError);
    device->Abort();
    EXPECT_FALSE(std::filesystem::exists(other));

    // A FIFO is there: it is not opened to be made (which would wait for a reader), and with
    // nobody reading, the job fails at its first Write.
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TWatchdog watchdog(std::chrono::seconds(20), [&] {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // lets a waiting open go
        ::close(reader);
    });
    const std::unique_ptr<TPrinterObj> piped = CreateDestination(ParseDestination("file:" + fifo));
    ASSERT_TRUE(piped->Open());
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_THROW(WriteString(*piped, "x"), EPortError);
    piped->Abort();
}

} // namespace
