// Kestrolyn on Windows: sends print data to a printer unchanged, from a window drawn with the
// Win32 API and the common controls.
#include "MainWindow.h"
#include "platform/CommandLine.h"

#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    SetCommandLine(std::vector<std::string>(argv, argv + argc));
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    TMainWindow::RegisterClasses(instance);
    int result = 0;
    {
        auto window = std::make_unique<TMainWindow>(instance);
        window->Show(SW_SHOWNORMAL);
        result = window->RunMessageLoop();
    } // destroying the window stores the recent lists
    return result;
}
