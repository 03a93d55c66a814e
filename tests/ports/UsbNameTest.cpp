#include "ports/UsbName.h"
#include "ports/LptPort.h"
#include "ports/PortFactory.h"
#include "support/FakeUsbPrinters.h"
#include "support/MessageOf.h"
#include "support/PermissionBits.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

TEST(UsbName, FormsAndTheirParts) {
    const struct {
        const char* Text;
        const char* Make;
        const char* Model;
        const char* Serial;
    } cases[] = {{"HP/LaserJet%204000", "HP", "LaserJet 4000", ""},
                 {"HP/LaserJet 4000?serial=ABC", "HP", "LaserJet 4000", "ABC"},
                 {"Acme/A%2FB?SERIAL=x%3Fy", "Acme", "A/B", "x?y"}};
    for (const auto& c : cases) {
        const TUsbName name = ParseUsbName(c.Text);
        EXPECT_EQ(name.Make, c.Make) << c.Text;
        EXPECT_EQ(name.Model, c.Model) << c.Text;
        EXPECT_EQ(name.Serial, c.Serial) << c.Text;
    }
    for (const char* bad :
         {"HP", "HP/", "/LaserJet", "HP/X?color=1", "HP/X?serial=", "HP/X%2", "HP/X%zz"})
        EXPECT_NE(MessageOf([&] { ParseUsbName(bad); }), "(nothing raised)") << bad;
}

TEST(UsbName, TheListedFormNamesThePrinterBack) {
    for (const TDeviceId& id :
         {TDeviceId{"HP", "LaserJet 4000", "ABC"}, TDeviceId{"A/B", "50% faster?", "s=1&t"},
          TDeviceId{"Acme", "Jet", ""}}) {
        const std::string form = UsbForm(id);
        ASSERT_EQ(form.rfind("usb:", 0), 0u);
        EXPECT_EQ(form.find(' '), std::string::npos) << form; // one word for a shell
        const TUsbName name = ParseUsbName(form.substr(4));
        EXPECT_EQ(name.Make, id.Make) << form;
        EXPECT_EQ(name.Model, id.Model) << form;
        EXPECT_EQ(name.Serial, id.Serial) << form;
    }
}

TEST(UsbName, ResolvesTheOnePrinterThatFitsAndSaysWhyWhenNoneOrSeveralDo) {
    TFakeUsbPrinters tree;
    const std::string a = tree.Add(0, "MFG:Acme;MDL:Fast Jet;SN:A1;");
    const std::string b = tree.Add(1, "MFG:Acme;MDL:Fast Jet;SN:B2;");
    const std::string hp = tree.Add(2, "MFG:HP;MDL:LaserJet 4000;");
    EXPECT_EQ(ResolveUsbPrinter("acme/FAST%20JET?serial=b2"), b);
    EXPECT_EQ(ResolveUsbPrinter("Acme/Fast Jet?serial=A1"), a);
    EXPECT_EQ(ResolveUsbPrinter("HP/LaserJet%204000"), hp);
    const std::string several = MessageOf([] { ResolveUsbPrinter("Acme/Fast%20Jet"); });
    EXPECT_NE(several.find("Several USB printers are Acme/Fast Jet"), std::string::npos) << several;
    EXPECT_NE(several.find("usb:Acme/Fast%20Jet?serial=A1, usb:Acme/Fast%20Jet?serial=B2"),
              std::string::npos)
        << several;
    const std::string missing = MessageOf([] { ResolveUsbPrinter("Acme/Fast%20Jet?serial=C3"); });
    EXPECT_NE(missing.find("Acme/Fast Jet (serial C3) is not plugged in"), std::string::npos)
        << missing;
    EXPECT_NE(missing.find("plugged in: usb:Acme/Fast%20Jet?serial=A1, "
                           "usb:Acme/Fast%20Jet?serial=B2, usb:HP/LaserJet%204000"),
              std::string::npos)
        << missing;
    EXPECT_EQ(ListUsbPrinterForms(), (std::vector<std::string>{"usb:Acme/Fast%20Jet?serial=A1",
                                                               "usb:Acme/Fast%20Jet?serial=B2",
                                                               "usb:HP/LaserJet%204000"}));
}

TEST(UsbName, NoPrinterPluggedInIsSaid) {
    TFakeUsbPrinters tree;
    const std::string message = MessageOf([] { ResolveUsbPrinter("HP/X"); });
    EXPECT_NE(message.find("HP/X is not plugged in, or it is off (no USB printer is)"),
              std::string::npos)
        << message;
    // The port factory finds the printer as it makes the port.
    EXPECT_EQ(MessageOf([] { CreatePort("USB:HP/X"); }), message);
}

TEST(UsbName, MissingNodeIsNamed) {
    TFakeUsbPrinters tree;
    const std::string node = tree.Add(0, "MFG:HP;MDL:X;");
    std::filesystem::remove(node);
    const std::string message = MessageOf([] { ResolveUsbPrinter("HP/X"); });
    EXPECT_NE(message.find("Cannot open the USB printer HP/X (" + node + "): "), std::string::npos)
        << message;
}

// The message a child without root's overrides gets for a node it may not write; "skip" when
// the permission bits do not hold even then.
std::string SeenWithoutWriteAccess(const TFakeUsbPrinters& tree, const std::string& node) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string seen = "skip";
        if (HonourPermissionBits(tree.Dir().Path())) {
            ::chmod(node.c_str(), 0444);
            seen = MessageOf([] { ResolveUsbPrinter("HP/X"); });
        }
        const ssize_t written = ::write(pipeFds[1], seen.data(), seen.size());
        ::_exit(written == static_cast<ssize_t>(seen.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t got = 0; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seen;
}

TEST(UsbName, NodeTheUserMayNotOpenNamesTheGroupToJoin) {
    TFakeUsbPrinters tree;
    const std::string node = tree.Add(0, "MFG:HP;MDL:X;");
    struct stat status {};
    ASSERT_EQ(::stat(node.c_str(), &status), 0);
    const group* owner = ::getgrgid(status.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string seen = SeenWithoutWriteAccess(tree, node);
    if (seen == "skip")
        GTEST_SKIP() << "the permission bits do not hold here, even without root's overrides";
    EXPECT_NE(seen.find("You may not open the USB printer HP/X (" + node + "): permission denied"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("Join the group '" + std::string(owner->gr_name) + "'"), std::string::npos)
        << seen;
}

} // namespace
