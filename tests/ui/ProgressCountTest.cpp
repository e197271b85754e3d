// The count that the progress label adds to a long command's texts.
#include <gtest/gtest.h>

#include "ProgressCount.h"
#include "RecordingSinks.h"
#include "TextHelpers.h"

namespace ds {
namespace {

const std::string Dash(GroupSeparator);

// Five lines hold three tables, since the separators are not counted in the total. The two modes
// differ in which texts arrive and so in when the number moves on.
TEST(ProgressCount, CountsTheTablesOfTheList) {
    const std::vector<std::string> lines = {"A", Dash, "B", "C", Dash};
    {
        SCOPED_TRACE("the order lists: a text for each table name");
        ProgressCount count(lines, ProgressCount::Texts::PerTable);
        EXPECT_EQ(count.counted("正在处理表A"), "正在处理表A（1/3）");
        EXPECT_EQ(count.counted("正在处理表B"), "正在处理表B（2/3）");
        EXPECT_EQ(count.counted("正在处理表C"), "正在处理表C（3/3）");
        // A text too many does not push the number past the total: it stays at 3/3.
        EXPECT_EQ(count.counted("beyond"), "beyond（3/3）");
    }
    {
        SCOPED_TRACE("the exports: a text for every line, the emptied label for none");
        ProgressCount count(lines, ProgressCount::Texts::PerLine);
        // The empty text comes back without a count and uses up no number, so the next text is
        // still 1/3.
        EXPECT_EQ(count.counted(""), "");
        EXPECT_EQ(count.counted("[A]"), "[A]（1/3）");
        // Here the second text belongs to the separator line, which keeps the number of the table
        // before it: 1/3, and "[B]" then gets 2/3.
        EXPECT_EQ(count.counted("[-]"), "[-]（1/3）");
        EXPECT_EQ(count.counted("[B]"), "[B]（2/3）");
        EXPECT_EQ(count.counted("[C]"), "[C]（3/3）");
        EXPECT_EQ(count.counted("[-]"), "[-]（3/3）");
    }
    {
        SCOPED_TRACE("an empty list");
        ProgressCount count({}, ProgressCount::Texts::PerTable);
        // With no tables the limit is 0, so even the first text stays at 0/0.
        EXPECT_EQ(count.counted("x"), "x（0/0）");
    }
}

TEST(ProgressCount, CountingSinkPassesEverythingOnWithTheCount) {
    RecordingProgressSink label;
    CountingProgressSink counted(label, ProgressCount({"A", "B"}, ProgressCount::Texts::PerTable));
    // Only the text is changed on its way; the other calls must reach the label once each and in
    // the same order.
    counted.show();
    counted.setText("正在处理表A");
    counted.processPendingMessages();
    counted.hide();
    using K = ProgressCallKind;
    EXPECT_EQ(label.calls, (std::vector<ProgressCall>{{K::Show, {}},
                                                      {K::SetText, "正在处理表A（1/2）"},
                                                      {K::ProcessPending, {}},
                                                      {K::Hide, {}}}));
    // Set after the counting sink was built, so the answer must be fetched from the label at the
    // time of the call.
    label.stopAsked = true;
    EXPECT_TRUE(counted.stopRequested());
}

}  // namespace
}  // namespace ds
