#include "RecentLists.h"

#include "Local8Bit.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"

#include <QComboBox>

const char* const PortListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\PortList";
const char* const MacroListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\MacroList";
const char* const FileListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\FileList";

namespace {

constexpr int StoredEntries = 11;

} // namespace

bool LoadRecentList(QComboBox& comboBox, const std::string& keyPath) {
    const QString text = comboBox.currentText();
    comboBox.clear();
    // Clearing and the first item added would replace the edit text: put it back on every exit.
    class TRestoreText {
    public:
        TRestoreText(QComboBox& box, const QString& text) : FBox(box), FText(text) {}
        TRestoreText(const TRestoreText&) = delete;
        TRestoreText& operator=(const TRestoreText&) = delete;
        ~TRestoreText() {
            FBox.setCurrentIndex(-1);
            FBox.setEditText(FText);
        }

    private:
        QComboBox& FBox;
        const QString& FText;
    } restore(comboBox, text);

    TRegistry registry;
    registry.SetRootKey(TRegistry::TRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(keyPath, false))
        return registry.LastError() == ERROR_FILE_NOT_FOUND;
    bool complete = true;
    for (int n = 0; n < StoredEntries; ++n) {
        const std::string entry = registry.ReadString(std::to_string(n));
        complete =
            complete && (registry.LastError() == 0 || registry.LastError() == ERROR_FILE_NOT_FOUND);
        if (!entry.empty())
            comboBox.addItem(FromLocal8Bit(entry));
    }
    registry.CloseKey();
    return complete;
}

void SaveRecentList(QComboBox& comboBox, const std::string& keyPath) {
    TRegistry registry;
    registry.SetRootKey(TRegistry::TRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(keyPath, true))
        return;
    for (int i = 0; i < comboBox.count() && i < StoredEntries; ++i)
        registry.WriteString(std::to_string(i), ToLocal8Bit(comboBox.itemText(i)));
    registry.CloseKey();
}

void PromoteRecentEntry(QComboBox& comboBox) {
    const QString text = comboBox.currentText();
    if (text.isEmpty())
        return;
    for (int i = 0; i < comboBox.count(); ++i) {
        if (comboBox.itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            comboBox.removeItem(i);
            break;
        }
    }
    comboBox.insertItem(0, text);
    comboBox.setCurrentIndex(0);
}
