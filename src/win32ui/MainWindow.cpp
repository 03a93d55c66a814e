#include "MainWindow.h"

#include "ControlIds.h"
#include "DroppedFiles.h"
#include "WindowCasts.h"

#include <commctrl.h>
#include <utility>

namespace {

constexpr const char* PageClass = "KestrolynPage";
// Posted to the window: the work that runs from the message loop, not inside another message.
constexpr UINT WmFirstActivation = WM_APP + 1;
constexpr UINT WmFillPrinterList = WM_APP + 2;

} // namespace

void TMainWindow::RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXA type{};
    type.cbSize = sizeof type;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    type.lpfnWndProc = WindowProc;
    type.lpszClassName = MainWindowClass;
    type.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(1));
    ::RegisterClassExA(&type);
    type.hIcon = nullptr;
    type.lpfnWndProc = PageProc;
    type.lpszClassName = PageClass;
    ::RegisterClassExA(&type);
    TFileNameEdit::RegisterClass(instance);
}

TMainWindow::TMainWindow(HINSTANCE instance) : FInstance(instance) {
    BuildFromDescription();
    FPreviousWaitHook = SetWaitHook([this] { return FLogic.WaitHookRound(); });
    // The creation event: a failing step is shown, and the steps after it are skipped.
    FLogic.RunGuarded([this] { FLogic.FormCreate(); });
}

TMainWindow::~TMainWindow() {
    // From here on no wait may run this window's message loop or be given up.
    SetWaitHook(std::move(FPreviousWaitHook));
    // The destruction steps, while the controls that hold the lists still exist; a list that
    // cannot be stored is shown in the standard error box.
    FLogic.RunGuarded([this] { FLogic.FormDestroy(); });
    ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
    ::DestroyWindow(FWindow);
    FileToPrint.reset();
    ::DeleteObject(FFont);
}

void TMainWindow::Show(int how) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    ::GetWindowRect(FWindow, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    ::SetWindowPos(FWindow, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(FWindow, how);
    ::UpdateWindow(FWindow);
}

int TMainWindow::RunMessageLoop() {
    MSG message{};
    while (!FEnded) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            FExitCode = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0)
            break;
        Dispatch(message);
    }
    return FExitCode;
}

void TMainWindow::RunMessageLoopRound() {
    MSG message{};
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the outer loop, once the run is over.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

void TMainWindow::Dispatch(MSG& message) {
    if (TranslateKey(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

void TMainWindow::CloseWindow() {
    ::PostMessageA(FWindow, WM_CLOSE, 0, 0);
}

void TMainWindow::EndProgram() {
    ::PostQuitMessage(0);
}

void TMainWindow::OnClose() {
    if (!FLogic.MayClose())
        return;
    // The window goes from the screen; it is destroyed, and the lists stored, at program end.
    ::ShowWindow(FWindow, SW_HIDE);
    FLogic.WindowClosed();
}

void TMainWindow::OnCommand(int id, int code) {
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case IdPrintBtn:
        RunHandler([this] { FLogic.PrintBtnClick(); });
        break;
    case IdExitBtn:
        RunHandler([this] { CloseWindow(); });
        break;
    case IdCancelBtn:
        RunHandler([this] { FLogic.CancelBtnClick(); });
        break;
    default:
        break;
    }
}

void TMainWindow::OnNotify(const NMHDR& header) {
    if (header.code != TCN_SELCHANGE)
        return;
    for (TPageControl* control : {&JobSelectPageControl, &PrinterSelectPageControl}) {
        if (header.hwndFrom != control->Tabs)
            continue;
        SelectPage(*control, static_cast<int>(::SendMessageA(control->Tabs, TCM_GETCURSEL, 0, 0)));
        // The spooler's printers, the first time their page shows, from the message loop:
        // asking the spooler may wait.
        if (ActivePrinterPage() == TPrinterPage::WindowsPrinter && FLogic.PrinterListUnasked())
            ::PostMessageA(FWindow, WmFillPrinterList, 0, 0);
    }
}

void TMainWindow::SelectPage(TPageControl& control, int index) {
    if (index < 0 || index >= static_cast<int>(control.Pages.size()))
        return;
    RECT area{};
    ::GetClientRect(control.Tabs, &area);
    ::SendMessageA(control.Tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    HWND focus = ::GetFocus();
    HWND old = control.Pages[static_cast<size_t>(control.Shown)];
    const bool focusOnOldPage = old != control.Pages[static_cast<size_t>(index)] &&
                                focus != nullptr && ::IsChild(old, focus);
    control.Shown = index;
    ::SendMessageA(control.Tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    HWND page = control.Pages[static_cast<size_t>(index)];
    ::SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    for (HWND other : control.Pages) {
        if (other != page)
            ::ShowWindow(other, SW_HIDE);
    }
    // A control hidden with its page gives the focus to the page's tabs.
    if (focusOnOldPage)
        ::SetFocus(control.Tabs);
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        KeepWindowObject(window, lParam);
    auto* self = WindowObject<TMainWindow>(window);
    if (self == nullptr || self->FWindow != window)
        return ::DefWindowProcA(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

// The pages pass what their controls tell to the window.
LRESULT CALLBACK TMainWindow::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
        return ::SendMessageA(::GetAncestor(window, GA_ROOT), message, wParam, lParam);
    default:
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT TMainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        OnNotify(*FromParam<const NMHDR>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            FLastFocus = ::GetFocus();
            return 0;
        }
        // The focus goes back where it was, at first to Print.
        ::SetFocus(FLastFocus != nullptr && ::IsWindow(FLastFocus) ? FLastFocus : PrintBtn);
        if (!FActivatedOnce) {
            FActivatedOnce = true;
            // The start-up arguments, once the activation is over.
            ::PostMessageA(FWindow, WmFirstActivation, 0, 0);
        }
        return 0;
    case WmFirstActivation:
        RunHandler([this] { FLogic.FormActivate(); });
        return 0;
    case WmFillPrinterList:
        RunHandler([this] { FLogic.FillPrinterList(); });
        return 0;
    case WM_DROPFILES: {
        TDroppedFiles drop(DropFromParam(wParam));
        RunHandler([&] { FLogic.WMDropFiles(drop); });
        return 0;
    }
    case WM_SETCURSOR:
        if (FWaitCursor) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcA(FWindow, message, wParam, lParam);
}
