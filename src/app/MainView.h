#pragma once

#include "JobWindow.h"
#include "Messages.h"
#include "RecentLists.h"

#include <string>

// The texts of the main window that its behaviour reads and sets: the file to send, the network
// address, the macro number and the spooler printer's name.
enum class TTextField { FileName, Address, Macro, PrinterName };

// The three recent lists, in the order they are loaded and stored: the items of the address,
// the macro number and the file name boxes.
enum class TRecentList { Ports, Macros, Files };

// The main window as its behaviour (TMainWindowLogic) sees it, whatever draws it: what it shows
// and what the user chose. Nothing here decides anything; every method does what it says, at
// once. Texts and items are 8-bit strings in the window's encoding.
class IMainView {
public:
    virtual ~IMainView() = default;

    virtual TJobPage ActiveJobPage() const = 0;
    virtual void ShowJobPage(TJobPage page) = 0;
    virtual TPrinterPage ActivePrinterPage() const = 0;
    virtual void ShowPrinterPage(TPrinterPage page) = 0;
    // The parallel port chosen: 0 or 1.
    virtual int LptIndex() const = 0;

    virtual std::string Text(TTextField field) const = 0;
    virtual void SetText(TTextField field, const std::string& text) = 0;

    virtual TRecentItems RecentItems(TRecentList list) const = 0;
    // Replaces the items; the text stays as it is. selectFirst: item 0, which equals the text,
    // becomes the selected item.
    virtual void SetRecentItems(TRecentList list, const TRecentItems& items, bool selectFirst) = 0;
    // Whether two entries are the same entry without regard to letter case, in the window's
    // encoding.
    virtual bool SameEntry(const std::string& a, const std::string& b) const = 0;
    // Replaces the items of the spooler printer's box; its text stays as it is.
    virtual void SetPrinterNames(const std::vector<std::string>& names) = 0;

    // The hourglass over the whole program, or the cursor as it was.
    virtual void ShowWaitCursor(bool wait) = 0;
    // During a run Print and Exit are disabled and Cancel enabled; otherwise the reverse.
    virtual void EnableButtonsForRun(bool running) = 0;
    virtual void AcceptDrops(bool accept) = 0;
    virtual void ShowProgress(int percent) = 0;
    // Lets the message loop handle what is waiting, once.
    virtual void RunMessageLoopRound() = 0;
    // A modal message box; returns the button pressed.
    virtual TMsgResult ShowMessage(const TMessage& message) = 0;
    // Closes the window (the window's own close, which asks the behaviour whether it may).
    virtual void CloseWindow() = 0;
    // Ends the program once control is back in the message loop.
    virtual void EndProgram() = 0;
};

// Files dropped on the window, read the way the shell hands them out: a count, then each name,
// and a release when done.
class IDroppedFiles {
public:
    virtual ~IDroppedFiles() = default;
    virtual int Count() const = 0;
    virtual std::string QueryFile(int index) const = 0;
    virtual void Release() = 0;
};
