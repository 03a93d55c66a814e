#pragma once

#include "app/RecentLists.h"

#include <string>

class QComboBox;

// The recent lists' rules (app/RecentLists.h) on the items of a combo box, at the 8-bit edge.

// Replaces the items with what the key holds; the edit text stays. True when the items are
// what the store holds (LoadRecentList of a list).
bool LoadRecentList(QComboBox& comboBox, const std::string& keyPath);

// Stores the first 11 items.
void SaveRecentList(QComboBox& comboBox, const std::string& keyPath);

// Moves the text to the top of the items, once, and selects it; an empty text changes nothing.
// Letter case is compared as Qt compares text.
void PromoteRecentEntry(QComboBox& comboBox);
