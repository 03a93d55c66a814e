#pragma once

#include <windows.h>

// The Win32 API hands pointers and handles over in integers: a message's WPARAM and LPARAM, a
// window's user data, a child window's identifier in the place of its menu. These turn them
// back, and only these.

template <class T> T* FromParam(LPARAM value) {
    return reinterpret_cast<T*>(value); // NOLINT(performance-no-int-to-ptr): the API's way
}

inline HDROP DropFromParam(WPARAM value) {
    return reinterpret_cast<HDROP>(value); // NOLINT(performance-no-int-to-ptr): the API's way
}

inline HMENU ChildId(int id) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's identifier, as CreateWindow takes it
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

// The object a window of this program's classes belongs to (stored at WM_NCCREATE), or nullptr.
template <class T> T* WindowObject(HWND window) {
    return FromParam<T>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

// At WM_NCCREATE: the object given to CreateWindowEx becomes the window's.
inline void KeepWindowObject(HWND window, LPARAM createParam) {
    const auto* create = FromParam<const CREATESTRUCTA>(createParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}
