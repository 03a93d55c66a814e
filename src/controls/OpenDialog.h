#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

class QWidget;

// Options of the open-file dialog, as a set of flags.
enum class TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 4,
    ofPathMustExist = 1u << 5,
    ofFileMustExist = 1u << 6,
    ofNoDereferenceLinks = 1u << 7,
    ofEnableSizing = 1u << 8,
};

class TOpenOptions {
public:
    TOpenOptions() = default;
    TOpenOptions(std::initializer_list<TOpenOption> options) {
        for (TOpenOption option : options)
            FBits |= static_cast<unsigned>(option);
    }
    bool Contains(TOpenOption option) const { return (FBits & static_cast<unsigned>(option)) != 0; }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TOpenOptions&) const = default;

private:
    unsigned FBits = 0;
};

// The open-file dialog, made on the stack for one browse. Execute shows it modally over the
// owner, unless a test has queued an answer: then the answer plays the user's part and no
// window opens.
class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner = nullptr) : FOwner(owner) {}

    TOpenOptions Options{TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};
    QString FileName;
    QString Title;
    QString DefaultExt;
    QString Filter; // "Description|pattern;pattern|Description|pattern"

    QWidget* Owner() const { return FOwner; }

    // True when the user confirmed a file, now in FileName.
    bool Execute();

    // The next Execute calls this instead of showing the dialog; it returns what the user
    // would have answered and may set FileName.
    using TAnswer = std::function<bool(TOpenDialog&)>;
    static void SetNextAnswer(TAnswer answer);

private:
    QWidget* FOwner;
};

// The filter text in Qt's form: "Description (pattern pattern);;..."
QString QtNameFilters(const QString& filter);
