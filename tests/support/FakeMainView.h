#pragma once

#include "app/MainView.h"
#include "app/MainWindowLogic.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A main window with nothing drawn, for the window's behaviour alone: pages, texts and lists
// are plain values the test sets, and every call that shows something is logged in order, as
// "cursor wait", "buttons run", "drops off", "progress 0", "round", "box <text>|<caption>",
// "close", "end". A close asks the behaviour first, as a window's own close does.
class TFakeMainView : public IMainView {
public:
    TMainWindowLogic Logic{*this};

    TJobPage JobPage = TJobPage::PrintFile;
    TPrinterPage PrinterPage = TPrinterPage::WindowsPrinter;
    int Lpt = 0;
    std::map<TTextField, std::string> Texts;
    std::map<TRecentList, TRecentItems> Lists;
    std::vector<std::string> PrinterNames;
    bool DropsAccepted = false;
    bool Closed = false;
    std::vector<std::string> Log;
    // Answers to the boxes in turn; a box with none left gets its first button.
    std::vector<TMsgResult> Answers;
    std::vector<TMessage> Boxes;
    // Called in every round of the message loop, where the user acts during a run.
    std::function<void()> OnMessageRound;

    TJobPage ActiveJobPage() const override { return JobPage; }
    void ShowJobPage(TJobPage page) override { JobPage = page; }
    TPrinterPage ActivePrinterPage() const override { return PrinterPage; }
    void ShowPrinterPage(TPrinterPage page) override { PrinterPage = page; }
    int LptIndex() const override { return Lpt; }
    std::string Text(TTextField field) const override {
        const auto it = Texts.find(field);
        return it == Texts.end() ? std::string() : it->second;
    }
    void SetText(TTextField field, const std::string& text) override { Texts[field] = text; }
    TRecentItems RecentItems(TRecentList list) const override {
        const auto it = Lists.find(list);
        return it == Lists.end() ? TRecentItems() : it->second;
    }
    void SetRecentItems(TRecentList list, const TRecentItems& items, bool) override {
        Lists[list] = items;
    }
    bool SameEntry(const std::string& a, const std::string& b) const override {
        return SameEntryAscii(a, b);
    }
    void SetPrinterNames(const std::vector<std::string>& names) override { PrinterNames = names; }
    void ShowWaitCursor(bool wait) override { Log.push_back(wait ? "cursor wait" : "cursor"); }
    void EnableButtonsForRun(bool running) override {
        Log.push_back(running ? "buttons run" : "buttons idle");
    }
    void AcceptDrops(bool accept) override {
        DropsAccepted = accept;
        Log.push_back(accept ? "drops on" : "drops off");
    }
    void ShowProgress(int percent) override {
        Log.push_back("progress " + std::to_string(percent));
    }
    void RunMessageLoopRound() override {
        Log.push_back("round");
        if (OnMessageRound)
            OnMessageRound();
    }
    TMsgResult ShowMessage(const TMessage& message) override {
        Boxes.push_back(message);
        Log.push_back("box " + message.Text + "|" + message.Caption);
        if (Answers.empty())
            return message.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
        const TMsgResult answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }
    void CloseWindow() override {
        Log.push_back("close");
        if (!Logic.MayClose())
            return;
        Closed = true;
        Logic.WindowClosed();
    }
    void EndProgram() override { Log.push_back("end"); }
};
