#include "destinations/DiscoveredPrinter.h"
#include "destinations/DestinationName.h"

#include <gtest/gtest.h>

namespace {

TDiscoveredService ServiceOf(std::string type, std::vector<std::string> txt, bool ipv6 = false) {
    TDiscoveredService service;
    service.Type = std::move(type);
    service.Name = "Office Laser";
    service.Domain = "local";
    service.HostName = "printer-a.local";
    service.Address = ipv6 ? "2001:db8::10" : "192.0.2.10";
    service.Ipv6 = ipv6;
    service.Port = 9100;
    service.Txt = std::move(txt);
    return service;
}

TDiscoveredService LinkLocal(TDiscoveredService service) {
    service.Address = "fe80::10%lo";
    return service;
}

TEST(DiscoveredPrinter, MakeAndModelComeFromTyThenUsbKeysThenProduct) {
    const struct {
        std::vector<std::string> Txt;
        std::string MakeAndModel;
    } cases[] = {
        {{"txtvers=1", "ty=HP LaserJet 4000", "usb_MFG=Hewlett", "product=(Other)"},
         "HP LaserJet 4000"},
        {{"usb_MDL=LaserJet 4000", "usb_MFG=HP"}, "HP LaserJet 4000"},
        {{"USB_mfg=HP"}, "HP"},
        {{"usb_MDL=ZD420"}, "ZD420"},
        {{"ty=", "product=(Zebra ZD420)"}, "Zebra ZD420"},
        {{"product=Zebra"}, "Zebra"},
        {{"tyx=no", "note=Room 2", "ty"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnouncedMakeAndModel(c.Txt), c.MakeAndModel) << c.Txt.size();
}

TEST(DiscoveredPrinter, TxtKeysIgnoreLetterCaseAndTheFirstOneCounts) {
    const std::vector<std::string> txt = {"RP=first", "rp=second", "flag", "empty=", "a=b=c"};
    EXPECT_EQ(TxtValue(txt, "rp"), "first");
    EXPECT_EQ(TxtValue(txt, "FLAG"), "");
    EXPECT_EQ(TxtValue(txt, "empty"), "");
    EXPECT_EQ(TxtValue(txt, "a"), "b=c");
    EXPECT_EQ(TxtValue(txt, "r"), std::nullopt);
    EXPECT_EQ(TxtValue(txt, "rpx"), std::nullopt);
}

TEST(DiscoveredPrinter, EachServiceTypeGivesTheFormThatReachesIt) {
    const struct {
        TDiscoveredService Service;
        std::string Protocol, Form;
        bool Usable;
        std::string Note;
    } cases[] = {
        {ServiceOf("_pdl-datastream._tcp", {}), "raw", "IP:192.0.2.10:9100", true, ""},
        {ServiceOf("_pdl-datastream._tcp", {}, true), "raw", "IP:[2001:db8::10]:9100", true, ""},
        {LinkLocal(ServiceOf("_pdl-datastream._tcp", {}, true)), "raw", "IP:[fe80::10%lo]:9100",
         true, ""},
        {ServiceOf("_printer._tcp", {"rp=raw"}), "lpd", "lpd://192.0.2.10:9100/raw", true, ""},
        {ServiceOf("_printer._tcp", {}), "lpd", "lpd://192.0.2.10:9100/", false,
         "it announces no queue name"},
        {ServiceOf("_printer._tcp", {"rp="}), "lpd", "lpd://192.0.2.10:9100/", false,
         "it announces no queue name"},
        {ServiceOf("_printer._tcp", {"rp=a b"}), "lpd", "lpd://192.0.2.10:9100/a b", false,
         "its queue name holds a space or a control character"},
        {ServiceOf("_printer._tcp", {"rp=a\x1b[2J"}), "lpd", "lpd://192.0.2.10:9100/a\\u001b[2J",
         false, "its queue name holds a space or a control character"},
        {ServiceOf("_ipp._tcp", {"rp=ipp/print"}), "ipp", "ipp://192.0.2.10:9100/ipp/print", false,
         "not a destination of this program yet"},
        {ServiceOf("_ipps._tcp", {"rp=/ipp/print"}), "ipps", "ipps://192.0.2.10:9100/ipp/print",
         false, "not a destination of this program yet"},
        {ServiceOf("_ipp._tcp", {}, true), "ipp", "ipp://[2001:db8::10]:9100/", false,
         "not a destination of this program yet"},
    };
    for (const auto& c : cases) {
        const std::optional<TDiscoveredPrinter> printer = DiscoveredPrinter(c.Service);
        ASSERT_TRUE(printer) << c.Form;
        EXPECT_EQ(printer->Protocol, c.Protocol) << c.Form;
        EXPECT_EQ(printer->Form, c.Form);
        EXPECT_EQ(printer->Usable, c.Usable) << c.Form;
        EXPECT_EQ(printer->Note, c.Note) << c.Form;
        if (c.Usable) {
            EXPECT_NO_THROW(CheckDestination(ParseDestination(printer->Form))) << c.Form;
        }
    }
}

TEST(DiscoveredPrinter, OtherServicesAreNoPrinters) {
    EXPECT_FALSE(DiscoveredPrinter(ServiceOf("_http._tcp", {"ty=HP"})));
    EXPECT_FALSE(DiscoveredPrinter(ServiceOf("_pdl-datastream._udp", {})));
    for (const std::string& type : PrinterServiceTypes())
        EXPECT_TRUE(DiscoveredPrinter(ServiceOf(type, {}))) << type;
}

TEST(DiscoveredPrinter, TextFromTheNetworkCannotReachTheTerminalRaw) {
    TDiscoveredService service = ServiceOf("_pdl-datastream._tcp", {"ty=Evil\x1b]0;title\x07"});
    service.Name = "Name\x9b"
                   "2J";
    service.HostName = "host\n.local";
    const std::optional<TDiscoveredPrinter> printer = DiscoveredPrinter(service);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->MakeAndModel, "Evil\\u001b]0;title\\u0007");
    EXPECT_EQ(printer->Name, "Name\\udc9b2J");
    EXPECT_EQ(printer->HostName, "host\\n.local");
}

} // namespace
