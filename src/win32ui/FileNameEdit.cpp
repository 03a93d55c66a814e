#include "FileNameEdit.h"

#include "ControlIds.h"
#include "WindowCasts.h"

#include <cmath>
#include <commctrl.h>
#include <commdlg.h>
#include <vector>

namespace {

constexpr const char* PanelClass = "KestrolynFileNameEdit";
constexpr int PanelHeight = 25;
constexpr int ButtonWidth = 23;
constexpr int ButtonHeight = 22;
constexpr int GlyphSize = 16;
// The open list shows up to 11 names before it scrolls.
constexpr int DropDownCount = 11;
// A file name as long as the open-file dialog takes one.
constexpr DWORD NameCapacity = 32768;

int Scale(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
}

std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), length + 1);
    return {text.data(), static_cast<size_t>(copied < 0 ? 0 : copied)};
}

// The two 16 x 16 images of the picture, the colour of its bottom-left pixel transparent.
HIMAGELIST LoadGlyph(HINSTANCE instance) {
    auto* bitmap = static_cast<HBITMAP>(
        ::LoadImageA(instance, "FLDROPEN", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
        return nullptr;
    HIMAGELIST images = nullptr;
    if (HDC screen = ::GetDC(nullptr)) {
        if (HDC memory = ::CreateCompatibleDC(screen)) {
            HGDIOBJ previous = ::SelectObject(memory, bitmap);
            const COLORREF transparent = ::GetPixel(memory, 0, GlyphSize - 1);
            ::SelectObject(memory, previous);
            ::DeleteDC(memory);
            images = ::ImageList_Create(GlyphSize, GlyphSize, ILC_COLOR24 | ILC_MASK, 2, 0);
            if (images != nullptr && ::ImageList_AddMasked(images, bitmap, transparent) < 0) {
                ::ImageList_Destroy(images);
                images = nullptr;
            }
        }
        ::ReleaseDC(nullptr, screen);
    }
    ::DeleteObject(bitmap);
    return images;
}

} // namespace

void TFileNameEdit::RegisterClass(HINSTANCE instance) {
    WNDCLASSEXA type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = PanelProc;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = PanelClass;
    ::RegisterClassExA(&type);
}

TFileNameEdit::TFileNameEdit(HWND parent, int id, RECT place, double scale, HFONT font)
    : FScale(scale) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    // A container whose children the keyboard reaches; the panel itself is no tab stop.
    FPanel = ::CreateWindowExA(WS_EX_CONTROLPARENT, PanelClass, "FileToPrint",
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, parent,
                               ChildId(id), instance, this);
    // The height given covers the open list too.
    FCombo = ::CreateWindowExA(
        0, WC_COMBOBOXA, "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0, 0,
        Scale(PanelHeight * 10, scale), FPanel, ChildId(IdFileToPrintCombo), instance, nullptr);
    ::SendMessageA(FCombo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageA(FCombo, CB_SETMINVISIBLE, DropDownCount, 0);
    // Owner-drawn: the picture's second image while disabled. Never a tab stop.
    FButton = ::CreateWindowExA(0, WC_BUTTONA, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0,
                                Scale(ButtonWidth, scale), Scale(ButtonHeight, scale), FPanel,
                                ChildId(IdFileToPrintButton), instance, nullptr);
    // Without the picture the button still browses.
    FGlyph = LoadGlyph(instance);
    Layout();
}

TFileNameEdit::~TFileNameEdit() {
    if (FGlyph != nullptr)
        ::ImageList_Destroy(FGlyph);
}

std::string TFileNameEdit::FileName() const {
    return WindowText(FCombo);
}

void TFileNameEdit::SetFileName(const std::string& name) {
    ::SetWindowTextA(FCombo, name.c_str());
}

void TFileNameEdit::Layout() {
    RECT client{};
    ::GetClientRect(FPanel, &client);
    const int height = Scale(PanelHeight, FScale);
    if (client.bottom != height) {
        RECT outer{};
        ::GetWindowRect(FPanel, &outer);
        // Runs Layout again through WM_SIZE.
        ::SetWindowPos(FPanel, nullptr, 0, 0, outer.right - outer.left, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    const int buttonLeft = client.right - Scale(ButtonWidth, FScale);
    ::SetWindowPos(FButton, nullptr, buttonLeft, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The combo box's height is its drop-down height; only its width is set.
    ::SetWindowPos(FCombo, nullptr, 0, 0, buttonLeft, Scale(PanelHeight * 10, FScale),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFileNameEdit::DrawButton(const DRAWITEMSTRUCT& item) const {
    RECT face = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    ::DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0u));
    if (FGlyph == nullptr)
        return;
    const int offset = pushed ? 1 : 0;
    const int left = (item.rcItem.left + item.rcItem.right - GlyphSize) / 2 + offset;
    const int top = (item.rcItem.top + item.rcItem.bottom - GlyphSize) / 2 + offset;
    ::ImageList_Draw(FGlyph, disabled ? 1 : 0, item.hDC, left, top, ILD_TRANSPARENT);
}

void TFileNameEdit::Browse() {
    // The dialog starts with the text as its file name; no title, filter or default extension,
    // and no options of its own.
    std::vector<char> name(NameCapacity, '\0');
    const std::string text = FileName();
    if (text.size() < name.size())
        text.copy(name.data(), text.size());
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ::GetAncestor(FPanel, GA_ROOT);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = NameCapacity;
    dialog.nFilterIndex = 1;
    dialog.Flags = OFN_EXPLORER;
    if (::GetOpenFileNameA(&dialog) == 0)
        return; // cancelled: nothing changes
    SetFileName(name.data());
}

LRESULT CALLBACK TFileNameEdit::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        KeepWindowObject(window, lParam);
    auto* self = WindowObject<TFileNameEdit>(window);
    if (self == nullptr || self->FCombo == nullptr)
        return ::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        self->Layout();
        return 0;
    case WM_DRAWITEM:
        self->DrawButton(*FromParam<const DRAWITEMSTRUCT>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IdFileToPrintButton && HIWORD(wParam) == BN_CLICKED) {
            self->Browse();
            return 0;
        }
        break;
    default:
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}
