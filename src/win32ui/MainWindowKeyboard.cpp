// The keyboard as a dialog's would be, for a window that is no dialog: the tab order, Alt and a
// control's underlined letter, Enter on a push button, Escape for Cancel, the arrows between
// the two radio items.
#include "MainWindow.h"

#include <algorithm>
#include <commctrl.h>

namespace {

bool IsPushButton(HWND control) {
    char type[16] = {};
    ::GetClassNameA(control, type, sizeof type);
    if (::lstrcmpiA(type, WC_BUTTONA) != 0)
        return false;
    const auto kind = static_cast<DWORD>(::GetWindowLongPtrA(control, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

} // namespace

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
