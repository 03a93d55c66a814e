#include "MainWindow.h"

#include "ControlIds.h"
#include "DroppedFiles.h"
#include "WindowCasts.h"

#include <algorithm>
#include <commctrl.h>

namespace {

constexpr const char* PageClass = "KestrolynPage";
// Posted to the window: the work that runs from the message loop, not inside another message.
constexpr UINT WmFirstActivation = WM_APP + 1;
constexpr UINT WmFillPrinterList = WM_APP + 2;

bool IsPushButton(HWND control) {
    char type[16] = {};
    ::GetClassNameA(control, type, sizeof type);
    if (::lstrcmpiA(type, WC_BUTTONA) != 0)
        return false;
    const auto kind = static_cast<DWORD>(::GetWindowLongPtrA(control, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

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

bool TMainWindow::Usable(HWND control) const {
    return control != nullptr && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

std::vector<HWND> TMainWindow::TabStops() const {
    const HWND radio =
        ::SendMessageA(LptSelect2, BM_GETCHECK, 0, 0) == BST_CHECKED ? LptSelect2 : LptSelect1;
    std::vector<HWND> stops{PrintBtn,
                            ExitBtn,
                            JobSelectPageControl.Tabs,
                            FileToPrint->ComboBox(),
                            MacroToInvoke,
                            PrinterSelectPageControl.Tabs,
                            WindowsPrinterComboBox,
                            radio,
                            IpPortName,
                            CancelBtn};
    std::erase_if(stops, [this](HWND control) { return !Usable(control); });
    return stops;
}

void TMainWindow::MoveFocus(bool backwards) {
    const std::vector<HWND> stops = TabStops();
    if (stops.empty())
        return;
    // The nearest of the focus and its parents that is a tab stop: the edit field of a combo
    // box stands for its combo box (and not for the page control that holds them).
    auto at = stops.end();
    for (HWND focus = ::GetFocus(); focus != nullptr && focus != FWindow && at == stops.end();
         focus = ::GetParent(focus))
        at = std::find(stops.begin(), stops.end(), focus);
    const auto count = static_cast<ptrdiff_t>(stops.size());
    ptrdiff_t index = at == stops.end() ? (backwards ? 0 : count - 1) : at - stops.begin();
    index = (index + (backwards ? count - 1 : 1)) % count;
    HWND next = stops[static_cast<size_t>(index)];
    ::SetFocus(next);
    if (next == FileToPrint->ComboBox() || next == MacroToInvoke ||
        next == WindowsPrinterComboBox || next == IpPortName)
        ::SendMessageA(next, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

bool TMainWindow::TranslateKey(const MSG& message) {
    if (message.hwnd == nullptr || (message.hwnd != FWindow && !::IsChild(FWindow, message.hwnd)))
        return false;
    HWND focus = ::GetFocus();
    HWND droppedCombo = nullptr;
    for (HWND combo :
         {FileToPrint->ComboBox(), MacroToInvoke, WindowsPrinterComboBox, IpPortName}) {
        if ((combo == focus || ::IsChild(combo, focus)) &&
            ::SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0)
            droppedCombo = combo;
    }
    if (message.message == WM_KEYDOWN && droppedCombo == nullptr) {
        switch (message.wParam) {
        case VK_TAB:
            MoveFocus(::GetKeyState(VK_SHIFT) < 0);
            return true;
        case VK_ESCAPE:
            // The window's cancel button, while it is enabled.
            if (Usable(CancelBtn))
                ::SendMessageA(CancelBtn, BM_CLICK, 0, 0);
            return true;
        case VK_RETURN:
            if (focus != nullptr && IsPushButton(focus)) {
                ::SendMessageA(focus, BM_CLICK, 0, 0);
                return true;
            }
            return false;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (focus == LptSelect1 || focus == LptSelect2) {
                HWND other = focus == LptSelect1 ? LptSelect2 : LptSelect1;
                ::SetFocus(other);
                ::SendMessageA(other, BM_CLICK, 0, 0);
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) != 0) {
        // Alt and a control's underlined letter presses it; the labels' letters do nothing.
        const struct {
            WPARAM Key;
            HWND Control;
        } accelerators[] = {{'P', PrintBtn},
                            {'E', ExitBtn},
                            {'C', CancelBtn},
                            {'1', LptSelect1},
                            {'2', LptSelect2}};
        for (const auto& accelerator : accelerators) {
            if (message.wParam != accelerator.Key || !Usable(accelerator.Control))
                continue;
            if (accelerator.Control == LptSelect1 || accelerator.Control == LptSelect2)
                ::SetFocus(accelerator.Control);
            ::SendMessageA(accelerator.Control, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}
