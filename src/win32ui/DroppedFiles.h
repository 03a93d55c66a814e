#pragma once

#include "app/MainView.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

// The files of one WM_DROPFILES as the shell hands them out: DragQueryFileA for the count and
// each name, DragFinish to release the drop.
class TDroppedFiles : public IDroppedFiles {
public:
    explicit TDroppedFiles(HDROP drop) : FDrop(drop) {}
    TDroppedFiles(const TDroppedFiles&) = delete;
    TDroppedFiles& operator=(const TDroppedFiles&) = delete;
    // A drop nobody released (the handler never got to it) is released here.
    ~TDroppedFiles() override { Release(); }

    int Count() const override;
    std::string QueryFile(int index) const override;
    void Release() override;

private:
    HDROP FDrop;
};
