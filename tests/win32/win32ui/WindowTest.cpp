// Before the Windows headers, which define macros with the names it declares.
#include "platform/ErrorCodes.h"

#include "WindowDriver.h"
#include "app/Messages.h"
#include "platform/Text.h"
#include "support/Stage.h"
#include "support/WinTemp.h"
#include "win32ui/ControlIds.h"

#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <gtest/gtest.h>

// kestrolyn.exe, the window on Windows, under Wine on a display of the test's own, driven from
// outside: its layout, a file printed with Print, a cancel during a slow job, the start-up
// arguments, the error boxes, and the recent lists across runs.
namespace {

constexpr const char* StoreKey = "SOFTWARE\\Quillmar\\Kestrolyn";
// The program keeps its lists in the registry's 32-bit view, as the program always did.
constexpr REGSAM StoreView = KEY_WOW64_32KEY;

void RemoveStore() {
    HKEY company = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmar", 0, KEY_ALL_ACCESS | StoreView,
                        &company) == ERROR_SUCCESS) {
        ::RegDeleteTreeA(company, "Kestrolyn");
        ::RegCloseKey(company);
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Quillmar\\Kestrolyn");
}

// Every run starts without recent lists.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FStage.Problem(), "");
        RemoveStore();
    }
    void TearDown() override { RemoveStore(); }

    // Bytes of every value, long enough for several blocks of the file job.
    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
        return bytes;
    }

    static std::string StoredValue(const char* list, const char* name) {
        const std::string key = std::string(StoreKey) + "\\" + list;
        char value[1024] = {};
        DWORD size = sizeof value;
        HKEY opened = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | StoreView, &opened) !=
            ERROR_SUCCESS)
            return "<no key>";
        DWORD type = 0;
        const LSTATUS read =
            ::RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        ::RegCloseKey(opened);
        if (read != ERROR_SUCCESS || type != REG_SZ)
            return "<none>";
        return value;
    }

    // A number where the store keeps texts.
    static void WriteNumber(const char* list, const char* name, DWORD number) {
        const std::string key = std::string(StoreKey) + "\\" + list;
        HKEY created = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                    KEY_WRITE | StoreView, nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(created, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof number);
        ::RegCloseKey(created);
    }

    // Sets the file and the address, presses Print and answers "Printing Done".
    static void PrintWithButton(TRunningWindow& window, const std::string& file,
                                const std::string& address) {
        ::SendMessageA(window.Control(IdFileToPrintCombo), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(file.c_str()));
        ::SendMessageA(window.Control(IdIpPortName), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(address.c_str()));
        ::PostMessageA(window.Control(IdPrintBtn), BM_CLICK, 0, 0);
        HWND box = window.WaitForBox();
        ASSERT_NE(box, nullptr) << "no box after Print";
        EXPECT_EQ(TRunningWindow::BoxText(box),
                  PrintingDoneMessage().Caption + ": " + PrintingDoneMessage().Text);
        TRunningWindow::Answer(box, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return window.Box() == nullptr; }));
    }

    TStage FStage;
    TWinTempDir FTemp;
};

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int pixels) {
    return static_cast<int>(std::lround(pixels * ScreenDpi() / 120.0));
}

struct TPlaceCase {
    int Id;
    const char* Caption;
    int Left, Top, Width, Height;
    // A label is as wide and high as the description says, or wider where its text needs it.
    bool AtLeast = false;
};

TEST_F(WindowTest, ShowsEveryControlInPlaceWithItsCaption) {
    TRunningWindow window;
    ASSERT_NE(window.Window(), nullptr);
    EXPECT_EQ(WindowText(window.Window()), "Kestrolyn Version 0.4");
    RECT client{};
    ::GetClientRect(window.Window(), &client);
    EXPECT_EQ(client.right, Scaled(679));
    EXPECT_EQ(client.bottom, Scaled(256));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrA(window.Window(), GWL_STYLE));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u) << "fixed size, no maximize";
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);

    // Places in the parent's client area; a page's controls in their page. The combo boxes'
    // heights include their open lists, so only their width is checked.
    const TPlaceCase cases[] = {
        {IdPrintBtn, "&Print", 584, 32, 75, 25},
        {IdExitBtn, "&Exit", 584, 72, 75, 25},
        {IdCancelBtn, "&Cancel", 584, 112, 75, 25},
        {IdJobSelectPageControl, "", 16, 16, 553, 113},
        {IdPrinterSelectPageControl, "", 16, 152, 553, 81},
        {IdLabel1, "Select &File to print", 8, 20, 105, 16, true},
        {IdLabel5, "Progress", 8, 50, 55, 16, true},
        {IdFileToPrint, "FileToPrint", 152, 16, 377, 25},
        {IdProgressBar1, "", 152, 48, 353, 20},
        {IdLabel3, "&Macro to print", 8, 44, 80, 16, true},
        {IdMacroToInvoke, "", 152, 40, 97, -1},
        {IdLabel2, "Select &Printer", 8, 20, 79, 16, true},
        {IdWindowsPrinterComboBox, "", 152, 16, 377, -1},
        {IdLptSelect, "", 8, 0, 193, 49},
        {IdLabel4, "Select &IP to print to", 8, 20, 109, 16, true},
        {IdIpPortName, "", 152, 16, 145, -1},
    };
    for (const TPlaceCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        HWND control = window.Control(c.Id);
        ASSERT_NE(control, nullptr) << c.Id;
        const RECT place = PlaceInParent(control);
        EXPECT_EQ(place.left, Scaled(c.Left)) << c.Id;
        EXPECT_EQ(place.top, Scaled(c.Top)) << c.Id;
        if (c.AtLeast) {
            EXPECT_GE(place.right - place.left, Scaled(c.Width)) << c.Id;
            EXPECT_GE(place.bottom - place.top, Scaled(c.Height)) << c.Id;
        } else {
            EXPECT_EQ(place.right - place.left, Scaled(c.Width)) << c.Id;
            if (c.Height >= 0) {
                EXPECT_EQ(place.bottom - place.top, Scaled(c.Height)) << c.Id;
            }
        }
        EXPECT_EQ(WindowText(control), c.Caption) << c.Id;
    }
    // The file name control: its button 23 x 22 at the right end, the combo box beside it.
    const RECT button = PlaceInParent(window.Control(IdFileToPrintButton));
    EXPECT_EQ(button.left, Scaled(377) - Scaled(23));
    EXPECT_EQ(button.right - button.left, Scaled(23));
    EXPECT_EQ(button.bottom - button.top, Scaled(22));
    const RECT combo = PlaceInParent(window.Control(IdFileToPrintCombo));
    EXPECT_EQ(combo.right, button.left);

    EXPECT_EQ(window.TabTexts(window.Control(IdJobSelectPageControl)),
              (std::vector<std::string>{"Print a File", "Invoke a Macro"}));
    // "Many Printers" has no tab.
    EXPECT_EQ(window.TabTexts(window.Control(IdPrinterSelectPageControl)),
              (std::vector<std::string>{"Windows Printer", "LPT Printer", "IP Printer"}));
    // At start: "Print a File" and "IP Printer", Cancel disabled, LPT1, the bar at 0.
    EXPECT_EQ(::SendMessageA(window.Control(IdJobSelectPageControl), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(window.Control(IdPrinterSelectPageControl), TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(::IsWindowVisible(window.Control(IdIpPortName)));
    EXPECT_FALSE(::IsWindowVisible(window.Control(IdLptSelect1)));
    EXPECT_FALSE(::IsWindowVisible(window.Control(IdMultiPrinter)));
    EXPECT_TRUE(::IsWindowEnabled(window.Control(IdPrintBtn)));
    EXPECT_TRUE(::IsWindowEnabled(window.Control(IdExitBtn)));
    EXPECT_FALSE(::IsWindowEnabled(window.Control(IdCancelBtn)));
    EXPECT_EQ(WindowText(window.Control(IdLptSelect1)), "LPT&1");
    EXPECT_EQ(WindowText(window.Control(IdLptSelect2)), "LPT&2");
    EXPECT_EQ(::SendMessageA(window.Control(IdLptSelect1), BM_GETCHECK, 0, 0), BST_CHECKED);
    HWND bar = window.Control(IdProgressBar1);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
    for (int id : {IdFileToPrintCombo, IdIpPortName, IdMacroToInvoke})
        EXPECT_EQ(WindowText(window.Control(id)), "") << id;
}

TEST_F(WindowTest, TabWalksTheControlsInOrderAndAltPressesTheButtons) {
    TRunningWindow window;
    ASSERT_NE(window.Window(), nullptr);
    const DWORD thread = window.ThreadId();
    ASSERT_TRUE(WaitUntil([&] { return HasFocus(thread, window.Control(IdPrintBtn)); }))
        << "Print has the focus at start";
    // The controls of the pages shown, Cancel skipped while it is disabled, then round again.
    const int order[] = {IdExitBtn,          IdJobSelectPageControl,
                         IdFileToPrintCombo, IdPrinterSelectPageControl,
                         IdIpPortName,       IdPrintBtn};
    for (int id : order) {
        ::PostMessageA(FocusOf(thread), WM_KEYDOWN, VK_TAB, 1);
        EXPECT_TRUE(WaitUntil([&] { return HasFocus(thread, window.Control(id)); },
                              std::chrono::seconds(5)))
            << "the focus should move to " << id << ", not to " << ::GetDlgCtrlID(FocusOf(thread))
            << " in " << ::GetDlgCtrlID(::GetParent(FocusOf(thread)));
    }
    // Alt+E: Exit closes the window, and the program ends.
    ::PostMessageA(FocusOf(thread), WM_SYSKEYDOWN, 'E', 1 | (1 << 29));
    EXPECT_EQ(window.WaitForExit(), 0u);
}

TEST_F(WindowTest, PrintSendsTheFileByteForByteAndSaysDone) {
    const TStage::TPrinter printer = FStage.StartPrinter();
    ASSERT_EQ(FStage.Problem(), "");
    const std::string bytes = Pattern(5000);
    const std::string file = FTemp.Write("job.prn", bytes);
    const std::string address = "127.0.0.1:" + std::to_string(printer.Port);
    TRunningWindow window;
    ASSERT_NE(window.Window(), nullptr);
    PrintWithButton(window, file, address);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
    // The file job leaves the bar at 0.
    EXPECT_EQ(::SendMessageA(window.Control(IdProgressBar1), PBM_GETPOS, 0, 0), 0);
    EXPECT_TRUE(::IsWindowEnabled(window.Control(IdPrintBtn)));
    EXPECT_FALSE(::IsWindowEnabled(window.Control(IdCancelBtn)));
    // Print put the texts at the tops of their lists.
    EXPECT_EQ(ComboItems(window.Control(IdIpPortName)), std::vector<std::string>{address});
    EXPECT_EQ(ComboItems(window.Control(IdFileToPrintCombo)), std::vector<std::string>{file});
}

TEST_F(WindowTest, CancelAnsweredNoGoesOnAndYesEndsTheRun) {
    // A printer that reads 1 KiB every 20 ms: the file takes minutes unless it is cancelled.
    const TStage::TPrinter printer = FStage.StartPrinter(-1, "slowms=20 slowbytes=1024");
    ASSERT_EQ(FStage.Problem(), "");
    const std::string file = FTemp.Write("slow.prn", Pattern(8 << 20));
    TRunningWindow window;
    ASSERT_NE(window.Window(), nullptr);
    ::SendMessageA(window.Control(IdFileToPrintCombo), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(file.c_str()));
    const std::string address = "127.0.0.1:" + std::to_string(printer.Port);
    ::SendMessageA(window.Control(IdIpPortName), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(address.c_str()));
    ::PostMessageA(window.Control(IdPrintBtn), BM_CLICK, 0, 0);
    HWND cancel = window.Control(IdCancelBtn);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(cancel) != 0; })) << "the run is busy";
    EXPECT_FALSE(::IsWindowEnabled(window.Control(IdPrintBtn)));
    EXPECT_FALSE(::IsWindowEnabled(window.Control(IdExitBtn)));
    ASSERT_EQ(FStage.WaitForConnections(printer, 1), 1u);
    // The window goes on answering during the run: the bar moves.
    HWND bar = window.Control(IdProgressBar1);
    EXPECT_TRUE(WaitUntil([&] { return ::SendMessageA(bar, PBM_GETPOS, 0, 0) > 0; }));

    const std::string question = CancelQuestion().Caption + ": " + CancelQuestion().Text;
    ::PostMessageA(cancel, BM_CLICK, 0, 0);
    HWND box = window.WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TRunningWindow::BoxText(box), question);
    TRunningWindow::Answer(box, IDNO);
    // No: the run goes on, the window still busy and answering.
    ASSERT_TRUE(WaitUntil([&] { return window.Box() == nullptr; }));
    const LRESULT before = ::SendMessageA(bar, PBM_GETPOS, 0, 0);
    EXPECT_TRUE(::IsWindowEnabled(cancel));
    EXPECT_FALSE(::IsWindowEnabled(window.Control(IdPrintBtn)));

    ::PostMessageA(cancel, BM_CLICK, 0, 0);
    box = window.WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TRunningWindow::BoxText(box), question);
    TRunningWindow::Answer(box, IDYES);
    // Yes: the run ends with the cancel's error, and the window is idle again.
    ASSERT_TRUE(WaitUntil([&] {
        HWND next = window.Box();
        return next != nullptr && next != box &&
               TRunningWindow::BoxText(next).find("Canceled by user") != std::string::npos;
    })) << "the cancel's error box";
    HWND error = window.Box();
    EXPECT_EQ(TRunningWindow::BoxText(error).rfind(std::string(ApplicationTitle) + ": ", 0), 0u);
    TRunningWindow::Answer(error, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(window.Control(IdPrintBtn)) != 0; }));
    EXPECT_FALSE(::IsWindowEnabled(cancel));
    EXPECT_TRUE(::IsWindowEnabled(window.Control(IdExitBtn)));
    EXPECT_LT(before, 100);
    EXPECT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_LT(FStage.Job(printer, 0).size(), size_t{8} << 20);
}

TEST_F(WindowTest, StartupArgumentsPrintTheFilesAndClose) {
    const TStage::TPrinter printer = FStage.StartPrinter();
    ASSERT_EQ(FStage.Problem(), "");
    const std::string first = Pattern(3000);
    const std::string second = "second file\r\n";
    const std::string firstName = FTemp.Write("first.prn", first);
    const std::string secondName = FTemp.Write("second.prn", second);
    TRunningWindow window("-IP 127.0.0.1:" + std::to_string(printer.Port) + " \"" + firstName +
                          "\" \"" + secondName + "\" -CLOSE");
    // No box: the program ends by itself once both are sent.
    EXPECT_EQ(window.WaitForExit(), 0u)
        << (window.Box() != nullptr ? TRunningWindow::BoxText(window.Box())
                                    : std::string("no box"));
    ASSERT_EQ(FStage.WaitForJobs(printer, 2), 2u);
    EXPECT_EQ(FStage.Job(printer, 0), first);
    EXPECT_EQ(FStage.Job(printer, 1), second);
}

TEST_F(WindowTest, DroppedFilesArePrintedOneByOne) {
    const TStage::TPrinter printer = FStage.StartPrinter();
    ASSERT_EQ(FStage.Problem(), "");
    const std::string first = Pattern(2500);
    const std::string second = "dropped second\f";
    const std::string firstName = FTemp.Write("drop1.prn", first);
    const std::string secondName = FTemp.Write("drop2.prn", second);
    TRunningWindow window("-IP 127.0.0.1:" + std::to_string(printer.Port));
    ASSERT_NE(window.Window(), nullptr);
    // The window takes drops once its start-up is done: the address is set then.
    ASSERT_TRUE(WaitUntil([&] { return !WindowText(window.Control(IdIpPortName)).empty(); }));
    ASSERT_TRUE(window.DropFiles({firstName, secondName}));
    ASSERT_EQ(FStage.WaitForJobs(printer, 2), 2u);
    EXPECT_EQ(FStage.Job(printer, 0), first);
    EXPECT_EQ(FStage.Job(printer, 1), second);
    // The last name stays in the file name; a drop shows no "Printing Done".
    EXPECT_TRUE(
        WaitUntil([&] { return WindowText(window.Control(IdFileToPrintCombo)) == secondName; }));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(window.Control(IdPrintBtn)) != 0; }));
    EXPECT_EQ(window.Box(), nullptr);
}

// The stage's raw queue, which Wine's spooler lists from the private scheduler.
constexpr const char* StageQueue = "KestrolynRaw";

TEST_F(WindowTest, TheWindowsPrinterPageListsTheSpoolerAndPrintsThere) {
    const TStage::TPrinter printer = FStage.StartPrinter();
    ASSERT_EQ(FStage.Problem(), "");
    FStage.PointQueue(StageQueue, printer);
    ASSERT_EQ(FStage.Problem(), "");
    const std::string bytes = Pattern(4000);
    const std::string file = FTemp.Write("spooled.prn", bytes);
    TRunningWindow window;
    ASSERT_NE(window.Window(), nullptr);
    HWND pages = window.Control(IdPrinterSelectPageControl);
    HWND printers = window.Control(IdWindowsPrinterComboBox);
    // The spooler is asked when the page is first shown.
    ASSERT_TRUE(window.ClickTab(pages, 0));
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageA(pages, TCM_GETCURSEL, 0, 0) == 0; }));
    EXPECT_TRUE(::IsWindowVisible(printers));
    ASSERT_TRUE(WaitUntil([&] { return !ComboItems(printers).empty(); }));
    const std::vector<std::string> names = ComboItems(printers);
    EXPECT_NE(std::find(names.begin(), names.end(), StageQueue), names.end());
    // The first printer is the preset.
    EXPECT_EQ(WindowText(printers), names.front());

    ::SendMessageA(printers, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(StageQueue));
    ::SendMessageA(window.Control(IdFileToPrintCombo), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(file.c_str()));
    ::PostMessageA(window.Control(IdPrintBtn), BM_CLICK, 0, 0);
    HWND box = window.WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TRunningWindow::BoxText(box),
              PrintingDoneMessage().Caption + ": " + PrintingDoneMessage().Text);
    TRunningWindow::Answer(box, IDOK);
    // The scheduler hands the job on to the printer in its own time.
    ASSERT_EQ(FStage.WaitForJobs(printer, 1, 30000), 1u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
    EXPECT_EQ(FStage.QueueJobs(StageQueue).second, "Quillmar Print Job");
}

// The standard error box, under the application's title: a printer that refuses the connection
// on Print, and a store whose list holds a value of the wrong type when the window starts. Each
// box is found, its title and text checked, and answered; the window is idle again after it.
TEST_F(WindowTest, ErrorsAreShownInTheStandardErrorBoxAndAnswered) {
    const std::string file = FTemp.Write("refused.prn", Pattern(100));
    const struct {
        const char* Name;
        bool Prints;      // Print is pressed, to an address that refuses the connection
        bool BadStore;    // the port list holds a number where a text belongs
        std::string Text; // the box's text after the title
    } cases[] = {
        {"a refused connection on Print", true, false,
         "Error Open 5 127.0.0.1. " + TrimMessageEnd(SystemTextForCode(10061)) + " (10061)"},
        {"a failing store", false, true, "Invalid data type for '1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveStore();
        uint16_t refusing = 0;
        if (c.Prints) {
            // A port nobody listens on any more: the capture printer stopped.
            const TStage::TPrinter printer = FStage.StartPrinter();
            ASSERT_EQ(FStage.Problem(), "");
            FStage.Stop(printer);
            refusing = printer.Port;
        }
        if (c.BadStore)
            WriteNumber("PortList", "1", 7);
        TRunningWindow window;
        if (c.Prints) {
            ASSERT_NE(window.Window(), nullptr);
            ::SendMessageA(window.Control(IdFileToPrintCombo), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(file.c_str()));
            const std::string address = "127.0.0.1:" + std::to_string(refusing);
            ::SendMessageA(window.Control(IdIpPortName), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(address.c_str()));
            ::PostMessageA(window.Control(IdPrintBtn), BM_CLICK, 0, 0);
        }
        HWND box = window.WaitForBox();
        ASSERT_NE(box, nullptr) << "no error box";
        EXPECT_EQ(TRunningWindow::BoxText(box), std::string(ApplicationTitle) + ": " + c.Text);
        TRunningWindow::Answer(box, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return window.Box() == nullptr; })) << "the box stays";
        ASSERT_NE(window.WaitForWindow(), nullptr) << "no window after the box";
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(window.Control(IdPrintBtn)) != 0; }));
    }
}

TEST_F(WindowTest, AnAddressArgumentShowsTheIpPage) {
    TRunningWindow window("-IP 192.0.2.10:9101");
    ASSERT_NE(window.Window(), nullptr);
    EXPECT_TRUE(
        WaitUntil([&] { return WindowText(window.Control(IdIpPortName)) == "192.0.2.10:9101"; }));
    EXPECT_EQ(::SendMessageA(window.Control(IdPrinterSelectPageControl), TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(window.Box(), nullptr);
}

TEST_F(WindowTest, RecentListsAreKeptInTheRegistryFromRunToRun) {
    const TStage::TPrinter printer = FStage.StartPrinter();
    ASSERT_EQ(FStage.Problem(), "");
    const std::string file = FTemp.Write("kept.prn", Pattern(100));
    const std::string address = "127.0.0.1:" + std::to_string(printer.Port);
    {
        TRunningWindow window;
        ASSERT_NE(window.Window(), nullptr);
        PrintWithButton(window, file, address);
        ::SendMessageA(window.Control(IdMacroToInvoke), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>("7"));
        ::PostMessageA(window.Control(IdExitBtn), BM_CLICK, 0, 0);
        ASSERT_EQ(window.WaitForExit(), 0u);
    }
    EXPECT_EQ(StoredValue("PortList", "0"), address);
    EXPECT_EQ(StoredValue("FileList", "0"), file);
    EXPECT_EQ(StoredValue("FileList", "1"), "<none>");

    TRunningWindow again;
    ASSERT_NE(again.Window(), nullptr);
    EXPECT_EQ(ComboItems(again.Control(IdIpPortName)), std::vector<std::string>{address});
    EXPECT_EQ(ComboItems(again.Control(IdFileToPrintCombo)), std::vector<std::string>{file});
    // The start-up presets the file name and the address from the lists.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(again.Control(IdIpPortName)) == address; }));
    EXPECT_EQ(WindowText(again.Control(IdFileToPrintCombo)), file);
    EXPECT_EQ(WindowText(again.Control(IdMacroToInvoke)), "");
}

} // namespace
