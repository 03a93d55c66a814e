#pragma once

#include "FileNameEdit.h"
#include "app/MainView.h"
#include "app/MainWindowLogic.h"
#include "platform/Waits.h"

#include <memory>
#include <vector>
#include <windows.h>

// The program's one window on Windows, drawn with the Win32 API and the common controls: the
// job and destination pages (tab controls), Print, Exit and Cancel, the progress bar and the
// three recent lists. What it does is its behaviour's (TMainWindowLogic), to which its
// messages are forwarded; the window draws what that asks of its view. While it exists it is
// the platform's wait hook: every wait on a printer, device, spooler or file runs a round of
// its message loop.
class TMainWindow : public IMainView {
public:
    // Registers the window classes once per program.
    static void RegisterClasses(HINSTANCE instance);

    // Creates the window and its controls and runs the creation steps; the window is not shown.
    explicit TMainWindow(HINSTANCE instance);
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;
    // Stores the recent lists (the destruction steps), then destroys the window.
    ~TMainWindow() override;

    // Shows the window centred on the screen's work area.
    void Show(int how);
    // The message loop, until the program is ended; the exit code.
    int RunMessageLoop();

    // IMainView
    TJobPage ActiveJobPage() const override;
    void ShowJobPage(TJobPage page) override;
    TPrinterPage ActivePrinterPage() const override;
    void ShowPrinterPage(TPrinterPage page) override;
    int LptIndex() const override;
    std::string Text(TTextField field) const override;
    void SetText(TTextField field, const std::string& text) override;
    TRecentItems RecentItems(TRecentList list) const override;
    void SetRecentItems(TRecentList list, const TRecentItems& items, bool selectFirst) override;
    bool SameEntry(const std::string& a, const std::string& b) const override;
    void SetPrinterNames(const std::vector<std::string>& names) override;
    void ShowWaitCursor(bool wait) override;
    void EnableButtonsForRun(bool running) override;
    void AcceptDrops(bool accept) override;
    void ShowProgress(int percent) override;
    void RunMessageLoopRound() override;
    TMsgResult ShowMessage(const TMessage& message) override;
    void CloseWindow() override;
    void EndProgram() override;

private:
    // A page control: a tab control whose pages are windows of its own, one per tab shown.
    struct TPageControl {
        HWND Tabs = nullptr;
        std::vector<HWND> Pages; // in tab order; a hidden page has no tab
        int Shown = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    // The window's description: every control with its parent, place, size and caption.
    void BuildFromDescription();
    int Scaled(int pixels) const;
    HWND NewControl(HWND parent, const char* type, const char* caption, DWORD style, int id,
                    RECT design);
    HWND NewLabel(HWND parent, const char* caption, int id, RECT design);
    HWND NewPage(TPageControl& control, const char* caption, int id, bool tabShown);
    void SelectPage(TPageControl& control, int index);
    HWND RecentBox(TRecentList list) const;

    void OnCommand(int id, int code);
    void OnNotify(const NMHDR& header);
    void OnClose();
    // Keyboard handling that a dialog would do: tab order, the accelerators, Enter on a push
    // button, Escape for Cancel, the arrows between the two radio items. True when handled.
    bool TranslateKey(const MSG& message);
    void MoveFocus(bool backwards);
    std::vector<HWND> TabStops() const;
    bool Usable(HWND control) const;
    // Handles one message of the queue: the keyboard's first, then the window's.
    void Dispatch(MSG& message);
    void RunHandler(const std::function<void()>& handler) { FLogic.RunHandler(handler); }

    HINSTANCE FInstance;
    HWND FWindow = nullptr;
    HFONT FFont = nullptr;
    double FScale = 1;
    bool FWaitCursor = false;
    bool FActivatedOnce = false;
    bool FEnded = false;
    int FExitCode = 0;
    HWND FLastFocus = nullptr;
    HWND FFocusBeforeRun = nullptr;

    HWND PrintBtn = nullptr;
    HWND ExitBtn = nullptr;
    HWND CancelBtn = nullptr;
    TPageControl JobSelectPageControl;
    TPageControl PrinterSelectPageControl;
    std::unique_ptr<TFileNameEdit> FileToPrint;
    HWND ProgressBar1 = nullptr;
    HWND MacroToInvoke = nullptr;
    HWND WindowsPrinterComboBox = nullptr;
    HWND LptSelect1 = nullptr;
    HWND LptSelect2 = nullptr;
    HWND IpPortName = nullptr;

    // Last: built on the view above, and first to go.
    TMainWindowLogic FLogic{*this};
    TWaitHook FPreviousWaitHook;
};
