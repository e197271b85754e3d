// The application's title, made from the executable's file name.
#include <gtest/gtest.h>

#include "ApplicationTitle.h"

namespace ds {
namespace {

// The cut comes before the change of case: "DATA.SCRIPT.EXE" becomes "DATA", then "Data". The
// first character is kept, never raised, so "dATA" gives "data". Nothing before the dot gives an
// empty title.
TEST(ApplicationTitle, CutsAtTheFirstDotAndLowersAllButTheFirstCharacter) {
    const struct {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"datascript", "datascript"},
        {"DataScript.exe", "Datascript"},
        {"DATA.SCRIPT.EXE", "Data"},
        {"dATA", "data"},
        {".hidden", ""},
        {"", ""},
        {"X", "X"},
        {"数据ABC.exe", "数据abc"},
        {"ÄÖÜ", "Äöü"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(ApplicationTitle(c.fileName), c.title);
    }
}

}  // namespace
}  // namespace ds
