#include "RecentLists.h"

#include "Local8Bit.h"

#include <QComboBox>

namespace {

TRecentItems ItemsOf(const QComboBox& comboBox) {
    TRecentItems items;
    items.reserve(static_cast<size_t>(comboBox.count()));
    for (int i = 0; i < comboBox.count(); ++i)
        items.push_back(ToLocal8Bit(comboBox.itemText(i)));
    return items;
}

// Replaces the items; the edit text stays, with item 0 selected when asked.
void SetItems(QComboBox& comboBox, const TRecentItems& items, bool selectFirst) {
    const QString text = comboBox.currentText();
    // Clearing and the first item added would replace the edit text: it is put back.
    comboBox.clear();
    for (const std::string& item : items)
        comboBox.addItem(FromLocal8Bit(item));
    comboBox.setCurrentIndex(selectFirst && !items.empty() ? 0 : -1);
    comboBox.setEditText(text);
}

} // namespace

bool LoadRecentList(QComboBox& comboBox, const std::string& keyPath) {
    TRecentItems items;
    bool loaded = false;
    try {
        loaded = LoadRecentList(items, keyPath);
    } catch (...) {
        // The entries read before the failing value stay in the list.
        SetItems(comboBox, items, false);
        throw;
    }
    SetItems(comboBox, items, false);
    return loaded;
}

void SaveRecentList(QComboBox& comboBox, const std::string& keyPath) {
    SaveRecentList(ItemsOf(comboBox), keyPath);
}

void PromoteRecentEntry(QComboBox& comboBox) {
    TRecentItems items = ItemsOf(comboBox);
    const auto same = [](const std::string& a, const std::string& b) {
        return FromLocal8Bit(a).compare(FromLocal8Bit(b), Qt::CaseInsensitive) == 0;
    };
    if (PromoteRecentEntry(items, ToLocal8Bit(comboBox.currentText()), same))
        SetItems(comboBox, items, true);
}
