#pragma once

#include "jobs/JobObserver.h"

#include <functional>
#include <vector>

// An observer of the jobs alone, or the observer part of a fake window (TBase): every change
// of the progress bar and the cancel flag is recorded, the cancel question answered from a list.
template <typename TBase> class TFakeObserverOf : public TBase {
public:
    bool Cancel = false;
    std::vector<int> Progress;
    int64_t Taken = 0;
    std::vector<bool> Answers; // ConfirmCancel answers, Yes = true; No when none is left
    int Questions = 0;
    int MessageRounds = 0;
    std::function<void()> OnProcessMessages;

    bool CancelRequested() const override { return Cancel; }
    void SetCancelRequested(bool requested) override { Cancel = requested; }
    void SetProgress(int percent) override { Progress.push_back(percent); }
    void BytesTaken(int32_t count) override { Taken += count; }
    void ProcessMessages() override {
        ++MessageRounds;
        if (OnProcessMessages)
            OnProcessMessages();
    }
    bool ConfirmCancel() override {
        ++Questions;
        if (Answers.empty())
            return false;
        const bool yes = Answers.front();
        Answers.erase(Answers.begin());
        return yes;
    }
};

using TFakeJobObserver = TFakeObserverOf<IJobObserver>;
