#pragma once

#include "platform/CommandLine.h"
#include "support/TempRegistry.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

inline QStringList ItemsOf(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// A main window of the test's own, with its own registry store and its message boxes answered
// by the test.
class WindowFixture : public ::testing::Test {
protected:
    void TearDown() override { FWindow.reset(); }

    TForm1& NewWindow(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "kestrolyn");
        SetCommandLine(std::move(arguments));
        FWindow.reset(); // one window at a time, as in the program
        FWindow = std::make_unique<TForm1>();
        return *FWindow;
    }
    // A message-loop clock on which every round of a run is due, the first one included: each
    // reading is one interval after the last. For tests of what happens at a run's first round
    // (a Cancel clicked at once), whatever the job's length and the machine's speed.
    static std::function<TForm1::TClock::time_point()> EveryRoundDue() {
        return [at = TForm1::TClock::time_point{}]() mutable {
            return at += std::chrono::milliseconds(10);
        };
    }
    // Shows the window and lets the start-up processing run.
    void ShowAndSettle() {
        FWindow->show();
        Settle();
    }
    // Lets the window handle what is waiting, and what that posts in turn.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    std::vector<std::string> ErrorBoxes() const {
        std::vector<std::string> texts;
        for (const auto& box : FBoxes.Shown)
            if (box.Icon == TMsgIcon::Error)
                texts.push_back(box.Text.toStdString());
        return texts;
    }
    int DoneBoxes() const {
        int count = 0;
        for (const auto& box : FBoxes.Shown)
            count += box.Text == QStringLiteral("Printing Done");
        return count;
    }
    void PutList(const char* key, const std::vector<std::string>& entries) {
        for (size_t i = 0; i < entries.size(); ++i)
            FStore.Put(key, std::to_string(i), 1, entries[i] + '\0');
    }

    TTempRegistry FStore;
    TMessageBoxes FBoxes;
    std::unique_ptr<TForm1> FWindow;
};
