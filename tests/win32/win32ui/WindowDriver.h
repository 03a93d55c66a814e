#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// kestrolyn.exe running, driven from outside as a person or the shell would: its main window
// and controls found by class and identifier, their texts and states read with messages, its
// message boxes found and answered. Every wait is bounded. The program is ended (by its
// process) when this ends if it has not ended by itself.
class TRunningWindow {
public:
    explicit TRunningWindow(const std::string& arguments = {});
    TRunningWindow(const TRunningWindow&) = delete;
    TRunningWindow& operator=(const TRunningWindow&) = delete;
    ~TRunningWindow();

    // The main window once it is shown, or nullptr when it did not come in time or a box of
    // the program came before it.
    HWND Window() const { return FWindow; }
    // Waits for the main window when it had not come yet (it comes once such a box is
    // answered); the window, or nullptr.
    HWND WaitForWindow(std::chrono::milliseconds limit = std::chrono::seconds(30));
    HWND Control(int id) const;
    DWORD ThreadId() const;

    // Waits until the program ends by itself; its exit code, or nothing.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // A message box of the program: found within the limit, or nullptr.
    HWND WaitForBox(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Any box of the program now, or nullptr.
    HWND Box() const;
    // The text and the caption of a box.
    static std::string BoxText(HWND box);
    // Presses a box's button: IDOK, IDYES or IDNO.
    static void Answer(HWND box, int button);

    // Drops the files on the window as the shell would: a DROPFILES block of the names in the
    // program's memory, handed over in WM_DROPFILES. (Wine takes a fixed block for the global
    // memory handle that the shell would allocate; only Windows' shell makes a real one.)
    bool DropFiles(const std::vector<std::string>& names) const;

    // Clicks the tab control's tab as the mouse would, at its middle (its place read in the
    // program's memory).
    bool ClickTab(HWND tabs, int index) const;

    // The texts of a tab control's tabs (read in the program's memory).
    std::vector<std::string> TabTexts(HWND tabs) const;

private:
    bool FindMainWindow();

    PROCESS_INFORMATION FProcess{};
    bool FStarted = false;
    HWND FWindow = nullptr;
};

std::string WindowText(HWND window);
// The items of a combo box.
std::vector<std::string> ComboItems(HWND combo);
// Whether the control, or a child of it (a combo box's edit field), has the keyboard focus of
// the program's thread.
bool HasFocus(DWORD thread, HWND control);
HWND FocusOf(DWORD thread);
// The control's place in its parent's client area.
RECT PlaceInParent(HWND control);
// Polls until the condition holds or the limit has passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));
// The program's path, on the drive Wine maps to /.
std::string WindowProgram();
