#include "platform/UsbPrinters.h"
#include "platform/Ieee1284Id.h"
#include "support/FakeUsbPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceId, MakeModelAndSerialUnderTheirLongAndShortKeys) {
    const struct {
        const char* Text;
        const char* Make;
        const char* Model;
        const char* Serial;
    } cases[] = {
        {"MFG:HP;MDL:LaserJet 4000;CMD:PJL,PCL;SN:ABC123;", "HP", "LaserJet 4000", "ABC123"},
        {"MANUFACTURER:Brother;MODEL:HL-L2350DW;SERIALNUMBER:E7;", "Brother", "HL-L2350DW", "E7"},
        {" mfg : Acme ; mdl:Fast Jet ;SERN:9", "Acme", "Fast Jet", "9"},
        {"CMD:PCL;MDL:X;", "", "X", ""},
        {"MFG:A;MANUFACTURER:B;", "A", "", ""},
        {"", "", "", ""},
        {"garbage without fields", "", "", ""},
    };
    for (const auto& c : cases) {
        const TDeviceId id = ParseDeviceId(c.Text);
        EXPECT_EQ(id.Make, c.Make) << c.Text;
        EXPECT_EQ(id.Model, c.Model) << c.Text;
        EXPECT_EQ(id.Serial, c.Serial) << c.Text;
    }
}

TEST(UsbPrinters, ListsThePrintersOfTheSysfsTreeInTheirNumbersOrder) {
    TFakeUsbPrinters tree;
    const std::string lp10 = tree.Add(10, "MFG:Acme;MDL:Ten;");
    const std::string lp2 = tree.Add(2, "MFG:Acme;MDL:Two;SN:2;", "usb/printer-two");
    const std::string lp0 = tree.Add(0, "MFG:HP;MDL:LaserJet 4000;");
    tree.AddOther("hiddev0");
    tree.AddOther("lp3"); // no device ID: cannot be told from another
    ASSERT_TRUE(UsbPrintersSupported());
    const std::vector<TUsbPrinterDevice> devices = ListUsbPrinterDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].DevicePath, lp0);
    EXPECT_EQ(devices[0].Id.Model, "LaserJet 4000");
    EXPECT_EQ(devices[1].DevicePath, lp2);
    EXPECT_EQ(devices[1].Id.Serial, "2");
    EXPECT_EQ(devices[2].DevicePath, lp10);
    EXPECT_EQ(devices[2].DeviceIdText, "MFG:Acme;MDL:Ten;");
    for (const TUsbPrinterDevice& device : devices)
        EXPECT_EQ(device.AccessError, 0) << device.DevicePath;
}

TEST(UsbPrinters, NoTreeIsNoPrinter) {
    TTempDir empty;
    const TScopedEnv sysfs("KESTROLYN_SYSFS_ROOT", empty.Path());
    EXPECT_TRUE(ListUsbPrinterDevices().empty());
}

} // namespace
