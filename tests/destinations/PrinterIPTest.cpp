#include "destinations/PrinterIP.h"
#include "CapturePrinter.h"
#include "ports/IPPort.h"
#include "ports/LptPort.h"
#include "support/RecordingDestination.h"
#include "support/ScriptedSockets.h"

#include <gtest/gtest.h>

namespace {

TEST(PrinterIP, OpenAsksTheFactoryForThePortByName) {
    TScriptedSockets sockets;
    TPrinterIP network("IP:192.0.2.10");
    ASSERT_TRUE(network.Open());
    auto* ip = dynamic_cast<TIPPort*>(network.Port());
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->Address(), "192.0.2.10");
    EXPECT_EQ(ip->PortNumber(), 9100);
    network.Close();
    EXPECT_EQ(network.Port(), nullptr);

    TPrinterIP parallel("LPT2");
    ASSERT_TRUE(parallel.Open());
    EXPECT_EQ(dynamic_cast<TLptPort&>(*parallel.Port()).Name(), "LPT2");
    parallel.Close();
    // Open and Close with no Write in between touch no network and no device.
    EXPECT_EQ(sockets.Sockets, 0);
}

TEST(PrinterIP, WritesGoThroughAndErrorsPassUnchanged) {
    TCapturePrinter printer;
    TPrinterIP destination("IP:127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_TRUE(destination.Open());
    WriteString(destination, "hello");
    destination.Close();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), "hello");

    TPrinterIP malformed("IP:192.0.2.10:abc");
    EXPECT_THROW(malformed.Open(), EConvertError);

    TScriptedSockets sockets;
    TPrinterIP failing("IP:127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_TRUE(failing.Open());
    WriteString(failing, "x");
    sockets.FailCloseWith = 10038;
    try {
        failing.Close();
        ADD_FAILURE() << "Close raised nothing";
    } catch (const EPortError& e) {
        EXPECT_EQ(e.Message(), "Error Close 127.0.0.1. Socket operation on non-socket (10038)");
    }
    EXPECT_EQ(failing.Port(), nullptr); // freed all the same
}

TEST(WriteString, OneWriteWithTheWholeTextAndNoRetry) {
    TRecordingDestination destination;
    WriteString(destination, "ABCDE");
    WriteString(destination, "");
    destination.Take = [](int32_t) { return 2; };
    WriteString(destination, "12345");
    ASSERT_EQ(destination.Offers.size(), 3u);
    EXPECT_EQ(destination.Offers[0], "ABCDE");
    EXPECT_EQ(destination.Offers[1], "");
    EXPECT_EQ(destination.Offers[2], "12345");
    EXPECT_EQ(destination.Taken, "ABCDE12");
}

} // namespace
