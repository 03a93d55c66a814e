// The window as its description gives it: every control with its parent, place and size (in
// pixels at 120 pixels per inch, scaled to the screen), caption and settings. Controls are made
// in tab order.
#include "ControlIds.h"
#include "MainWindow.h"
#include "Resources.h"
#include "WindowCasts.h"

#include "Version.h"

#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <string>

namespace {

constexpr int DesignDpi = 120;
constexpr int ClientWidth = 679;
constexpr int ClientHeight = 256;
// 8 points at 120 pixels per inch.
constexpr int FontHeight = 13;
constexpr int PlainComboDropDownCount = 8;
constexpr int ComboListHeight = 200;
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ComboStyle =
    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL; // items unsorted

RECT Design(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

// The screen's pixels per inch: the window's own where the system says it per window.
int WindowDpi(HWND window) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    if (HMODULE user = ::GetModuleHandleA("user32.dll")) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the system's own way
        auto* getDpi = reinterpret_cast<TGetDpiForWindow>(
            reinterpret_cast<void*>(::GetProcAddress(user, "GetDpiForWindow")));
        if (getDpi != nullptr) {
            if (const UINT dpi = getDpi(window); dpi != 0)
                return static_cast<int>(dpi);
        }
    }
    HDC screen = ::GetDC(window);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : DesignDpi;
    if (screen != nullptr)
        ::ReleaseDC(window, screen);
    return dpi > 0 ? dpi : DesignDpi;
}

} // namespace

int TMainWindow::Scaled(int pixels) const {
    return static_cast<int>(std::lround(pixels * FScale));
}

HWND TMainWindow::NewControl(HWND parent, const char* type, const char* caption, DWORD style,
                             int id, RECT design) {
    HWND control = ::CreateWindowExA(
        0, type, caption, WS_CHILD | WS_VISIBLE | style, Scaled(design.left), Scaled(design.top),
        Scaled(design.right - design.left), Scaled(design.bottom - design.top), parent, ChildId(id),
        FInstance, nullptr);
    ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    return control;
}

HWND TMainWindow::NewLabel(HWND parent, const char* caption, int id, RECT design) {
    HWND label = NewControl(parent, WC_STATICA, caption, SS_LEFT, id, design);
    // Sized to its text, as wide as the description says or wider: never clipped, whatever
    // font the system gives for the window's.
    RECT text{};
    if (HDC context = ::GetDC(label)) {
        HGDIOBJ previous = ::SelectObject(context, FFont);
        ::DrawTextA(context, caption, -1, &text, DT_CALCRECT | DT_SINGLELINE);
        ::SelectObject(context, previous);
        ::ReleaseDC(label, context);
    }
    const int width = std::max(Scaled(design.right - design.left), static_cast<int>(text.right));
    const int height = std::max(Scaled(design.bottom - design.top), static_cast<int>(text.bottom));
    ::SetWindowPos(label, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return label;
}

HWND TMainWindow::NewPage(TPageControl& control, const char* caption, int id, bool tabShown) {
    RECT area{};
    ::GetClientRect(control.Tabs, &area);
    if (tabShown) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        std::string text = caption;
        item.pszText = text.data();
        ::SendMessageA(control.Tabs, TCM_INSERTITEMA, control.Pages.size(),
                       reinterpret_cast<LPARAM>(&item));
    }
    ::SendMessageA(control.Tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // A container whose children the keyboard reaches; shown while its tab is the active one.
    // It erases under its children too: a group box draws its frame only.
    HWND page =
        ::CreateWindowExA(WS_EX_CONTROLPARENT, "KestrolynPage", caption, WS_CHILD, area.left,
                          area.top, area.right - area.left, area.bottom - area.top, control.Tabs,
                          ChildId(id), FInstance, nullptr);
    control.Pages.push_back(page);
    return page;
}

void TMainWindow::BuildFromDescription() {
    // "Kestrolyn Version 0.4": major and minor of the project's version.
    const std::string title = std::string("Kestrolyn Version ") + KestrolynVersionMajorMinor;
    FWindow = ::CreateWindowExA(0, MainWindowClass, title.c_str(), WindowStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, ClientWidth, ClientHeight, nullptr, nullptr,
                                FInstance, this);
    FScale = WindowDpi(FWindow) / static_cast<double>(DesignDpi);
    RECT outer{0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
    ::AdjustWindowRectEx(&outer, WindowStyle, FALSE, 0);
    ::SetWindowPos(FWindow, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FFont = ::CreateFontA(-Scaled(FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");

    PrintBtn = NewControl(FWindow, WC_BUTTONA, "&Print", WS_TABSTOP | BS_PUSHBUTTON, IdPrintBtn,
                          Design(584, 32, 75, 25));
    ExitBtn = NewControl(FWindow, WC_BUTTONA, "&Exit", WS_TABSTOP | BS_PUSHBUTTON, IdExitBtn,
                         Design(584, 72, 75, 25));

    constexpr DWORD TabStyle = WS_TABSTOP | WS_CLIPCHILDREN | TCS_HOTTRACK | TCS_MULTILINE;
    JobSelectPageControl.Tabs = NewControl(FWindow, WC_TABCONTROLA, "", TabStyle,
                                           IdJobSelectPageControl, Design(16, 16, 553, 113));
    HWND printFile = NewPage(JobSelectPageControl, "Print a File", IdPrintFile, true);
    NewLabel(printFile, "Select &File to print", IdLabel1, Design(8, 20, 105, 16));
    NewLabel(printFile, "Progress", IdLabel5, Design(8, 50, 55, 16));
    const RECT fileArea = Design(152, 16, 377, 25);
    FileToPrint = std::make_unique<TFileNameEdit>(
        printFile, IdFileToPrint,
        RECT{Scaled(fileArea.left), Scaled(fileArea.top),
             Scaled(fileArea.left) + Scaled(fileArea.right - fileArea.left),
             Scaled(fileArea.top) + Scaled(fileArea.bottom - fileArea.top)},
        FScale, FFont);
    ProgressBar1 =
        NewControl(printFile, PROGRESS_CLASSA, "", 0, IdProgressBar1, Design(152, 48, 353, 20));
    ::SendMessageA(ProgressBar1, PBM_SETRANGE32, 0, 100);
    ::SendMessageA(ProgressBar1, PBM_SETPOS, 0, 0);
    HWND invokeMacro = NewPage(JobSelectPageControl, "Invoke a Macro", IdInvokeMacro, true);
    NewLabel(invokeMacro, "&Macro to print", IdLabel3, Design(8, 44, 80, 16));
    MacroToInvoke = NewControl(invokeMacro, WC_COMBOBOXA, "", ComboStyle, IdMacroToInvoke,
                               Design(152, 40, 97, ComboListHeight));

    PrinterSelectPageControl.Tabs =
        NewControl(FWindow, WC_TABCONTROLA, "", TabStyle, IdPrinterSelectPageControl,
                   Design(16, 152, 553, 81));
    HWND windowsPrinter =
        NewPage(PrinterSelectPageControl, "Windows Printer", IdWindowsPrinter, true);
    NewLabel(windowsPrinter, "Select &Printer", IdLabel2, Design(8, 20, 79, 16));
    WindowsPrinterComboBox =
        NewControl(windowsPrinter, WC_COMBOBOXA, "", ComboStyle, IdWindowsPrinterComboBox,
                   Design(152, 16, 377, ComboListHeight));
    HWND lptPrinter = NewPage(PrinterSelectPageControl, "LPT Printer", IdLptPrinter, true);
    // The radio group: a frame without a caption and its two items in two columns. The items
    // come first, above the frame, which draws around them (the keyboard's order is the
    // window's own, not the order of the windows).
    LptSelect1 =
        NewControl(lptPrinter, WC_BUTTONA, "LPT&1", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
                   IdLptSelect1, Design(16, 18, 80, 20));
    LptSelect2 = NewControl(lptPrinter, WC_BUTTONA, "LPT&2", BS_AUTORADIOBUTTON, IdLptSelect2,
                            Design(108, 18, 80, 20));
    NewControl(lptPrinter, WC_BUTTONA, "", WS_CLIPSIBLINGS | BS_GROUPBOX, IdLptSelect,
               Design(8, 0, 193, 49));
    ::SendMessageA(LptSelect1, BM_SETCHECK, BST_CHECKED, 0);
    HWND ipPrinter = NewPage(PrinterSelectPageControl, "IP Printer", IdIpPrinter, true);
    NewLabel(ipPrinter, "Select &IP to print to", IdLabel4, Design(8, 20, 109, 16));
    IpPortName = NewControl(ipPrinter, WC_COMBOBOXA, "", ComboStyle, IdIpPortName,
                            Design(152, 16, 145, ComboListHeight));
    // "Many Printers": a page without a tab, never shown.
    NewPage(PrinterSelectPageControl, "Many Printers", IdMultiPrinter, false);

    CancelBtn = NewControl(FWindow, WC_BUTTONA, "&Cancel", WS_TABSTOP | BS_PUSHBUTTON, IdCancelBtn,
                           Design(584, 112, 75, 25));
    ::EnableWindow(CancelBtn, FALSE);

    for (HWND combo : {MacroToInvoke, WindowsPrinterComboBox, IpPortName})
        ::SendMessageA(combo, CB_SETMINVISIBLE, PlainComboDropDownCount, 0);
    SelectPage(JobSelectPageControl, 0);
    SelectPage(PrinterSelectPageControl, 0);

    auto* icon = static_cast<HICON>(::LoadImageA(FInstance, MAKEINTRESOURCEA(IDI_KESTROLYN),
                                                 IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    ::SendMessageA(FWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageA(FWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}
