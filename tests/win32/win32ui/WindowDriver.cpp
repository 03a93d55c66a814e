#include "WindowDriver.h"

#include "win32ui/ControlIds.h"

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <shlobj.h>
#include <thread>

namespace {

constexpr auto PollStep = std::chrono::milliseconds(10);

struct TBoxSearch {
    DWORD Process = 0;
    HWND Found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TBoxSearch*>(data); // NOLINT(performance-no-int-to-ptr)
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char type[32] = {};
    ::GetClassNameA(window, type, sizeof type);
    if (process == search->Process && std::string(type) == "#32770" && ::IsWindowVisible(window)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatics(HWND child, LPARAM data) {
    auto* text = reinterpret_cast<std::string*>(data); // NOLINT(performance-no-int-to-ptr)
    char type[32] = {};
    ::GetClassNameA(child, type, sizeof type);
    if (::lstrcmpiA(type, "Static") == 0) {
        const std::string part = WindowText(child);
        if (!part.empty())
            *text += (text->empty() ? "" : "\n") + part;
    }
    return TRUE;
}

struct TChildSearch {
    int Id = 0;
    HWND Found = nullptr;
};

BOOL CALLBACK FindChild(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<TChildSearch*>(data); // NOLINT(performance-no-int-to-ptr)
    if (::GetDlgCtrlID(child) == search->Id) {
        search->Found = child;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::string WindowProgram() {
    std::string path = "Z:" KESTROLYN_WINDOW_PROGRAM;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(PollStep);
    }
    return true;
}

TRunningWindow::TRunningWindow(const std::string& arguments) {
    std::string command =
        "\"" + WindowProgram() + "\"" + (arguments.empty() ? "" : " ") + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    FStarted = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &FProcess) != 0;
    if (!FStarted)
        return;
    // A box shown before the window (a failing store at the start) holds the window back.
    WaitUntil([this] {
        return FindMainWindow() || Box() != nullptr ||
               // A program that ended at once (-CLOSE) shows no window for long.
               ::WaitForSingleObject(FProcess.hProcess, 0) == WAIT_OBJECT_0;
    });
}

bool TRunningWindow::FindMainWindow() {
    HWND found = nullptr;
    while ((found = ::FindWindowExA(nullptr, found, MainWindowClass, nullptr)) != nullptr) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(found, &process);
        if (process == FProcess.dwProcessId && ::IsWindowVisible(found)) {
            FWindow = found;
            return true;
        }
    }
    return false;
}

HWND TRunningWindow::WaitForWindow(std::chrono::milliseconds limit) {
    if (FWindow == nullptr && FStarted)
        WaitUntil([this] { return FindMainWindow(); }, limit);
    return FWindow;
}

TRunningWindow::~TRunningWindow() {
    if (!FStarted)
        return;
    if (::WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(FProcess.hProcess, 1);
        ::WaitForSingleObject(FProcess.hProcess, 10000);
    }
    ::CloseHandle(FProcess.hThread);
    ::CloseHandle(FProcess.hProcess);
}

HWND TRunningWindow::Control(int id) const {
    if (FWindow == nullptr)
        return nullptr;
    TChildSearch search{id, nullptr};
    ::EnumChildWindows(FWindow, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

DWORD TRunningWindow::ThreadId() const {
    return FWindow == nullptr ? 0 : ::GetWindowThreadProcessId(FWindow, nullptr);
}

std::optional<DWORD> TRunningWindow::WaitForExit(std::chrono::milliseconds limit) {
    if (!FStarted || ::WaitForSingleObject(FProcess.hProcess, static_cast<DWORD>(limit.count())) !=
                         WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(FProcess.hProcess, &code);
    return code;
}

HWND TRunningWindow::Box() const {
    TBoxSearch search{FProcess.dwProcessId, nullptr};
    ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND TRunningWindow::WaitForBox(std::chrono::milliseconds limit) const {
    HWND box = nullptr;
    WaitUntil([&] { return (box = Box()) != nullptr && !BoxText(box).empty(); }, limit);
    return box;
}

std::string TRunningWindow::BoxText(HWND box) {
    std::string text;
    ::EnumChildWindows(box, CollectStatics, reinterpret_cast<LPARAM>(&text));
    return WindowText(box) + ": " + text;
}

void TRunningWindow::Answer(HWND box, int button) {
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

bool TRunningWindow::DropFiles(const std::vector<std::string>& names) const {
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.fWide = FALSE;
    std::memcpy(block.data(), &header, sizeof header);
    for (const std::string& name : names)
        block += name + '\0';
    block += '\0';
    void* remote = ::VirtualAllocEx(FProcess.hProcess, nullptr, block.size(),
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T done = 0;
    if (remote == nullptr ||
        !::WriteProcessMemory(FProcess.hProcess, remote, block.data(), block.size(), &done))
        return false;
    return ::PostMessageA(FWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != 0;
}

bool TRunningWindow::ClickTab(HWND tabs, int index) const {
    void* remote = ::VirtualAllocEx(FProcess.hProcess, nullptr, sizeof(RECT),
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr)
        return false;
    RECT place{};
    SIZE_T done = 0;
    const bool found = ::SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(remote)) != 0 &&
                       ::ReadProcessMemory(FProcess.hProcess, remote, &place, sizeof place, &done);
    ::VirtualFreeEx(FProcess.hProcess, remote, 0, MEM_RELEASE);
    if (!found)
        return false;
    const LPARAM at = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    return ::PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at) != 0 &&
           ::PostMessageA(tabs, WM_LBUTTONUP, 0, at) != 0;
}

std::vector<std::string> TRunningWindow::TabTexts(HWND tabs) const {
    std::vector<std::string> texts;
    constexpr size_t Capacity = 256;
    // A TCITEMA and its text's buffer in the program's memory: the tab control writes there.
    void* remote = ::VirtualAllocEx(FProcess.hProcess, nullptr, sizeof(TCITEMA) + Capacity,
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr)
        return texts;
    auto* remoteText = static_cast<char*>(remote) + sizeof(TCITEMA);
    const auto count = ::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = remoteText;
        item.cchTextMax = static_cast<int>(Capacity);
        SIZE_T done = 0;
        ::WriteProcessMemory(FProcess.hProcess, remote, &item, sizeof item, &done);
        ::SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(remote));
        char text[Capacity] = {};
        ::ReadProcessMemory(FProcess.hProcess, remoteText, text, Capacity - 1, &done);
        texts.emplace_back(text);
    }
    ::VirtualFreeEx(FProcess.hProcess, remote, 0, MEM_RELEASE);
    return texts;
}

std::string WindowText(HWND window) {
    char text[1024] = {};
    const LRESULT length =
        ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return {text, static_cast<size_t>(length < 0 ? 0 : length)};
}

std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Read as UTF-16, which Wine's marshalling of CB_GETLBTEXT between processes gives
        // whatever the message's character set, and made 8-bit in the ANSI code page.
        wchar_t wide[1024] = {};
        const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                              reinterpret_cast<LPARAM>(wide));
        char text[4096] = {};
        const int size =
            ::WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length < 0 ? 0 : length), text,
                                  sizeof text, nullptr, nullptr);
        items.emplace_back(text, static_cast<size_t>(size));
    }
    return items;
}

HWND FocusOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(thread, &info))
        return nullptr;
    return info.hwndFocus;
}

bool HasFocus(DWORD thread, HWND control) {
    HWND focus = FocusOf(thread);
    return focus != nullptr && (focus == control || ::IsChild(control, focus));
}

RECT PlaceInParent(HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}
