// The window as its behaviour sees it (IMainView): the pages, the texts and the recent lists,
// the busy state's drawing, the progress bar, the message loop and the boxes.
#include "MainWindow.h"

#include <commctrl.h>

namespace {

std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
    return text;
}

std::string ItemText(HWND combo, WPARAM index) {
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied =
        ::SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied == CB_ERR ? 0 : copied));
    return text;
}

// Replaces the items of a combo box; its text stays as it was.
void ReplaceItems(HWND combo, const std::vector<std::string>& items, bool selectFirst) {
    const std::string text = WindowText(combo);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (selectFirst && !items.empty())
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    ::SetWindowTextA(combo, text.c_str());
}

} // namespace

TJobPage TMainWindow::ActiveJobPage() const {
    return JobSelectPageControl.Shown == 1 ? TJobPage::InvokeMacro : TJobPage::PrintFile;
}

void TMainWindow::ShowJobPage(TJobPage page) {
    SelectPage(JobSelectPageControl, page == TJobPage::InvokeMacro ? 1 : 0);
}

TPrinterPage TMainWindow::ActivePrinterPage() const {
    switch (PrinterSelectPageControl.Shown) {
    case 0:
        return TPrinterPage::WindowsPrinter;
    case 1:
        return TPrinterPage::LptPrinter;
    case 2:
        return TPrinterPage::IpPrinter;
    default:
        return TPrinterPage::MultiPrinter;
    }
}

void TMainWindow::ShowPrinterPage(TPrinterPage page) {
    switch (page) {
    case TPrinterPage::WindowsPrinter:
        SelectPage(PrinterSelectPageControl, 0);
        break;
    case TPrinterPage::LptPrinter:
        SelectPage(PrinterSelectPageControl, 1);
        break;
    case TPrinterPage::IpPrinter:
        SelectPage(PrinterSelectPageControl, 2);
        break;
    case TPrinterPage::MultiPrinter:
        break; // its tab is hidden: never shown
    }
}

int TMainWindow::LptIndex() const {
    return ::SendMessageA(LptSelect2, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

std::string TMainWindow::Text(TTextField field) const {
    switch (field) {
    case TTextField::FileName:
        return FileToPrint->FileName();
    case TTextField::Address:
        return WindowText(IpPortName);
    case TTextField::Macro:
        return WindowText(MacroToInvoke);
    case TTextField::PrinterName:
        return WindowText(WindowsPrinterComboBox);
    }
    return {};
}

void TMainWindow::SetText(TTextField field, const std::string& text) {
    switch (field) {
    case TTextField::FileName:
        FileToPrint->SetFileName(text);
        break;
    case TTextField::Address:
        ::SetWindowTextA(IpPortName, text.c_str());
        break;
    case TTextField::Macro:
        ::SetWindowTextA(MacroToInvoke, text.c_str());
        break;
    case TTextField::PrinterName:
        ::SetWindowTextA(WindowsPrinterComboBox, text.c_str());
        break;
    }
}

HWND TMainWindow::RecentBox(TRecentList list) const {
    switch (list) {
    case TRecentList::Ports:
        return IpPortName;
    case TRecentList::Macros:
        return MacroToInvoke;
    case TRecentList::Files:
        break;
    }
    return FileToPrint->ComboBox();
}

TRecentItems TMainWindow::RecentItems(TRecentList list) const {
    HWND box = RecentBox(list);
    const LRESULT count = ::SendMessageA(box, CB_GETCOUNT, 0, 0);
    TRecentItems items;
    for (LRESULT i = 0; i < count; ++i)
        items.push_back(ItemText(box, static_cast<WPARAM>(i)));
    return items;
}

void TMainWindow::SetRecentItems(TRecentList list, const TRecentItems& items, bool selectFirst) {
    ReplaceItems(RecentBox(list), items, selectFirst);
}

bool TMainWindow::SameEntry(const std::string& a, const std::string& b) const {
    // The system's comparison without regard to letter case, in the ANSI code page.
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                            static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

void TMainWindow::SetPrinterNames(const std::vector<std::string>& names) {
    ReplaceItems(WindowsPrinterComboBox, names, false);
}

void TMainWindow::ShowWaitCursor(bool wait) {
    FWaitCursor = wait;
    POINT at{};
    ::GetCursorPos(&at);
    // The cursor changes at once when it is over the window; WM_SETCURSOR keeps it.
    if (::WindowFromPoint(at) != nullptr)
        ::SetCursor(::LoadCursorA(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void TMainWindow::EnableButtonsForRun(bool running) {
    if (running) {
        FFocusBeforeRun = ::GetFocus();
        ::EnableWindow(PrintBtn, FALSE);
        ::EnableWindow(ExitBtn, FALSE);
        ::EnableWindow(CancelBtn, TRUE);
        // A disabled button keeps no focus: it goes to Cancel.
        if (FFocusBeforeRun == PrintBtn || FFocusBeforeRun == ExitBtn)
            ::SetFocus(CancelBtn);
        return;
    }
    const HWND focusAtEnd = ::GetFocus();
    ::EnableWindow(CancelBtn, FALSE);
    ::EnableWindow(PrintBtn, TRUE);
    ::EnableWindow(ExitBtn, TRUE);
    // The focus goes back to the control that had it before the run, unless the user put it
    // elsewhere than on Cancel during the run.
    if (FFocusBeforeRun != nullptr && ::IsWindow(FFocusBeforeRun) &&
        (focusAtEnd == CancelBtn || focusAtEnd == FFocusBeforeRun || focusAtEnd == nullptr))
        ::SetFocus(FFocusBeforeRun);
    FFocusBeforeRun = nullptr;
}

void TMainWindow::AcceptDrops(bool accept) {
    ::DragAcceptFiles(FWindow, accept ? TRUE : FALSE);
}

void TMainWindow::ShowProgress(int percent) {
    ::SendMessageA(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

TMsgResult TMainWindow::ShowMessage(const TMessage& message) {
    UINT style = MB_SETFOREGROUND;
    style |= message.Buttons == TMsgButtons::YesNo ? MB_YESNO : MB_OK;
    if (message.Icon == TMsgIcon::Error)
        style |= MB_ICONERROR;
    // Over the window while it is on the screen; a box at the end has no owner.
    HWND owner = ::IsWindowVisible(FWindow) ? FWindow : nullptr;
    switch (::MessageBoxA(owner, message.Text.c_str(), message.Caption.c_str(), style)) {
    case IDYES:
        return TMsgResult::Yes;
    case IDNO:
        return TMsgResult::No;
    default:
        return message.Buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
    }
}
