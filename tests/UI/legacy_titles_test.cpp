// The legacy window title in Compound Text, as older X window lists read it.

#include "Norvane/UI/Desktop/LegacyWindowTitles.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LegacyWindowTitles, CompoundTextDesignatesEachSetBeforeItsCharacters)
{
    struct Case {
        const char* title;  // UTF-8
        std::string compound;
    };
    const std::string jis0208 = "\x1b$)B", latin1 = "\x1b-A", kana = "\x1b)I";
    for (const Case& c : std::vector<Case>{
             {"Norvane4", "Norvane4"},
             // Japanese as JIS X 0208 in the right half; ASCII needs no designation.
             {"イベント履歴 ― Norvane4", jis0208 + "\xa5\xa4\xa5\xd9\xa5\xf3\xa5\xc8\xcd\xfa\xce\xf2 \xa1\xbd Norvane4"},
             // The em dash Qt puts before the program's name is the same JIS dash.
             {"設定 — Norvane4", jis0208 + "\xc0\xdf\xc4\xea \xa1\xbd Norvane4"},
             // Back to Latin-1 after Japanese needs its designation again.
             {"履歴é", jis0208 + "\xcd\xfa\xce\xf2" + latin1 + "\xe9"},
             {"é", "\xe9"},
             {"ｱｲ", kana + "\xb1\xb2"},
             // What none of the sets has is a question mark, never bytes of another set.
             {"A😀B", "A?B"}}) {
        EXPECT_EQ(UI::LegacyWindowTitles::CompoundText(QString::fromUtf8(c.title)), c.compound) << c.title;
    }
}

}  // namespace
