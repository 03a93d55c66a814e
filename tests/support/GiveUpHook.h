#pragma once

#include "platform/Waits.h"

#include <functional>

// A wait hook installed for the lifetime of the object: it counts its calls, runs an optional
// action at each (the user's clicks, delivered by the message loop), and gives the wait up at
// a chosen call (1: the first; 0: never).
class TGiveUpHook {
public:
    explicit TGiveUpHook(int giveUpAt, std::function<void()> eachCall = {})
        : FGiveUpAt(giveUpAt), FEachCall(std::move(eachCall)), FGuard([this] { return Call(); }) {}

    int Calls() const { return FCalls; }
    // Gives up at the call that many calls from now (0: never).
    void GiveUpAfter(int calls) { FGiveUpAt = calls == 0 ? 0 : FCalls + calls; }

private:
    TWaitVerdict Call() {
        ++FCalls;
        if (FEachCall)
            FEachCall();
        return FGiveUpAt != 0 && FCalls >= FGiveUpAt ? TWaitVerdict::Abandon
                                                     : TWaitVerdict::Continue;
    }

    int FGiveUpAt;
    int FCalls = 0;
    std::function<void()> FEachCall;
    TScopedWaitHook FGuard;
};
