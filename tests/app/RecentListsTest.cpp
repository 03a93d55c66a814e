#include "app/RecentLists.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentLists, PromoteMovesTheTextToTheTopOnce) {
    const struct {
        TRecentItems Items;
        std::string Text;
        TRecentItems Expected;
    } cases[] = {
        {{"a", "B", "c"}, "b", {"b", "a", "c"}}, // letter case of the new text wins
        {{"a", "b"}, "a", {"a", "b"}},           // already first
        {{"a", "b", "a"}, "A", {"A", "b", "a"}}, // only the first equal one goes
        {{"a"}, " a", {" a", "a"}},              // blanks count
        {{"abc"}, "ab", {"ab", "abc"}},          // whole text against whole entry
        {{}, "new", {"new"}},
        {{"a", "b"}, "", {"a", "b"}}, // empty text: nothing
    };
    for (const auto& c : cases) {
        TRecentItems items = c.Items;
        EXPECT_EQ(PromoteRecentEntry(items, c.Text), !c.Text.empty()) << c.Text;
        EXPECT_EQ(items, c.Expected) << c.Text;
    }
}

TEST(RecentLists, PromoteTakesTheWindowsLetterCase) {
    // A window whose encoding knows more letters than a to z gives its own comparison.
    const auto latin1 = [](const std::string& a, const std::string& b) {
        return SameEntryAscii(a, b) || (a == "\xe9" && b == "\xc9");
    };
    TRecentItems items{"x", "\xe9"};
    PromoteRecentEntry(items, "\xc9", latin1);
    EXPECT_EQ(items, (TRecentItems{"\xc9", "x"}));
    // Bytes past ASCII are no letters of their own.
    PromoteRecentEntry(items, "\xe9");
    EXPECT_EQ(items, (TRecentItems{"\xe9", "\xc9", "x"}));
}

} // namespace
