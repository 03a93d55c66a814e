#pragma once

#include <string>

class QComboBox;

// Registry keys of the three recent lists, below HKEY_LOCAL_MACHINE.
extern const char* const PortListKey;
extern const char* const MacroListKey;
extern const char* const FileListKey;

// Replaces the items with the values "0" to "10" of the key; the edit text stays. A key that
// cannot be opened leaves the list empty; a value of a wrong type raises after the entries
// before it were added. True when the items are what the store holds (none when it holds no
// such key); false when the store could not be asked (another program holds its lock, it is
// not readable): such a list must never be stored over what the store holds.
bool LoadRecentList(QComboBox& comboBox, const std::string& keyPath);

// Stores the first 11 items as the values "0" to "10"; other values keep what they held.
void SaveRecentList(QComboBox& comboBox, const std::string& keyPath);

// Moves the text to the top of the items, once, and selects it; an empty text changes nothing.
void PromoteRecentEntry(QComboBox& comboBox);
