#include "RecentLists.h"

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Text.h"

const char* const PortListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\PortList";
const char* const MacroListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\MacroList";
const char* const FileListKey = "SOFTWARE\\Quillmar\\Kestrolyn\\FileList";

bool LoadRecentList(TRecentItems& items, const std::string& keyPath) {
    items.clear();
    TRegistry registry;
    registry.SetRootKey(TRegistry::TRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(keyPath, false))
        return registry.LastError() == ERROR_FILE_NOT_FOUND;
    bool complete = true;
    for (int n = 0; n < StoredRecentEntries; ++n) {
        std::string entry = registry.ReadString(std::to_string(n));
        complete =
            complete && (registry.LastError() == 0 || registry.LastError() == ERROR_FILE_NOT_FOUND);
        if (!entry.empty())
            items.push_back(std::move(entry));
    }
    registry.CloseKey();
    return complete;
}

void SaveRecentList(const TRecentItems& items, const std::string& keyPath) {
    TRegistry registry;
    registry.SetRootKey(TRegistry::TRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(keyPath, true))
        return;
    for (size_t i = 0; i < items.size() && i < StoredRecentEntries; ++i)
        registry.WriteString(std::to_string(i), items[i]);
    registry.CloseKey();
}

bool SameEntryAscii(const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperCaseAscii(a) == UpperCaseAscii(b);
}

bool PromoteRecentEntry(TRecentItems& items, const std::string& text, const TSameEntry& same) {
    if (text.empty())
        return false;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (same(*it, text)) {
            items.erase(it);
            break;
        }
    }
    items.insert(items.begin(), text);
    return true;
}
