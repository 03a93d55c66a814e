#pragma once

#include <functional>
#include <string>
#include <vector>

// A recent list: its 8-bit entries, the most recent first. In memory it has no bound.
using TRecentItems = std::vector<std::string>;

// Registry keys of the three recent lists, below HKEY_LOCAL_MACHINE.
extern const char* const PortListKey;
extern const char* const MacroListKey;
extern const char* const FileListKey;

// How many entries of a list are stored: the values "0" to "10".
constexpr int StoredRecentEntries = 11;

// Replaces items with the values "0" to "10" of the key, in their order, skipping missing and
// empty ones; a key that cannot be opened leaves the list empty. A value of a wrong type raises
// after the entries before it were added. True when the items are what the store holds (none when
// it holds no such key); false when the store could not be asked (another program holds its lock,
// it is not readable): such a list must never be stored over what the store holds.
bool LoadRecentList(TRecentItems& items, const std::string& keyPath);

// Stores the first 11 entries as the values "0" to "10"; other values keep what they held. A
// key that cannot be opened or created stores nothing, silently; a failed write raises.
void SaveRecentList(const TRecentItems& items, const std::string& keyPath);

// Whether two entries are the same entry: equal without regard to letter case. What a letter is
// depends on the window's 8-bit encoding, so each window gives its own comparison.
using TSameEntry = std::function<bool(const std::string&, const std::string&)>;
// Letters a to z without regard to case, every other byte as it is.
bool SameEntryAscii(const std::string& a, const std::string& b);

// Moves text to the top of items: the first entry equal to it (whole text against whole entry;
// blanks count) is removed, the text as it was entered becomes entry 0. An empty text changes
// nothing; returns whether the list changed its top.
bool PromoteRecentEntry(TRecentItems& items, const std::string& text,
                        const TSameEntry& same = SameEntryAscii);
