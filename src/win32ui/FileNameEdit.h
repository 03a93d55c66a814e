#pragma once

#include <string>
#include <windows.h>

// After windows.h, whose types it uses.
#include <commctrl.h>

// The file name control on Windows: an editable drop-down list with a small browse button at
// its right end that opens the open-file dialog. It is a window of its own (a panel) holding
// the combo box and the button; its layout keeps it 25 pixels high (at 120 pixels per inch),
// the button 23 x 22 at its right edge and the combo box as wide as what is left.
class TFileNameEdit {
public:
    // Registers the panel's window class once per program.
    static void RegisterClass(HINSTANCE instance);

    // scale: the window's pixels per inch over 120.
    TFileNameEdit(HWND parent, int id, RECT place, double scale, HFONT font);
    TFileNameEdit(const TFileNameEdit&) = delete;
    TFileNameEdit& operator=(const TFileNameEdit&) = delete;
    ~TFileNameEdit();

    HWND Handle() const { return FPanel; }
    HWND ComboBox() const { return FCombo; }
    std::string FileName() const;
    void SetFileName(const std::string& name);

private:
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void DrawButton(const DRAWITEMSTRUCT& item) const;
    // The open-file dialog with the combo box's text; OK puts the name chosen there.
    void Browse();

    HWND FPanel = nullptr;
    HWND FCombo = nullptr;
    HWND FButton = nullptr;
    double FScale = 1;
    // The two images of "FLDROPEN", enabled and disabled; none when the resource is missing.
    HIMAGELIST FGlyph = nullptr;
};
