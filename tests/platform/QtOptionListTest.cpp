// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "platform/qt/QtOptionList.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

namespace tavimar {
namespace {

class QtOptionListTest : public ::testing::Test {
protected:
    std::vector<Text> items() const
    {
        std::vector<Text> out;
        for (int i = 0; i < m_list.count(); ++i)
            out.push_back(m_list.itemText(i));
        return out;
    }

    QComboBox m_combo;
    QtOptionList m_list{&m_combo};
};

TEST_F(QtOptionListTest, AddingItemsSelectsNothing)
{
    // A combo box would select its first item by itself; the lists wait for the program.
    m_list.insert(0, gbk("中文合成引擎"));
    m_list.append(gbk("英文合成引擎"));
    EXPECT_EQ(m_list.selection(), -1);
    EXPECT_EQ(m_combo.currentIndex(), -1);
}

TEST_F(QtOptionListTest, InsertPlacesItemsAndKeepsTheSelectedItem)
{
    for (int i = 0; i < 3; ++i)
        m_list.insert(i, std::to_string(i));
    EXPECT_EQ(items(), (std::vector<Text>{"0", "1", "2"}));

    ASSERT_EQ(m_list.selectByText("1"), 1);
    m_list.insert(0, "first");
    m_list.insert(99, "past the end");
    m_list.insert(-1, "negative");
    EXPECT_EQ(items(), (std::vector<Text>{"first", "0", "1", "2", "past the end", "negative"}));
    EXPECT_EQ(m_list.itemText(m_list.selection()), "1");
}

TEST_F(QtOptionListTest, ItemTextIsExactAndEmptyOutOfRange)
{
    const Text undecodable = "\x81\x20raw\xFF";
    m_list.append(undecodable);
    m_list.append(gbk("个性化语音引擎"));
    EXPECT_EQ(m_list.itemText(0), undecodable);
    EXPECT_EQ(m_list.itemText(1), gbk("个性化语音引擎"));
    EXPECT_EQ(m_combo.itemText(1), QStringLiteral("个性化语音引擎"));
    EXPECT_EQ(m_list.itemText(-1), "");
    EXPECT_EQ(m_list.itemText(2), "");
}

TEST_F(QtOptionListTest, ClearEmptiesAndDeselects)
{
    m_list.append("a");
    m_list.append("b");
    m_list.selectByText("b");
    m_list.clear();
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_EQ(m_list.selection(), -1);
    m_list.append("c");
    EXPECT_EQ(m_list.selection(), -1);
}

struct Search {
    const char* name;
    Text prefix;
    int found;
    friend void PrintTo(const Search& s, std::ostream* os) { *os << s.name; }
};

class QtOptionListSearch : public QtOptionListTest, public ::testing::WithParamInterface<Search> {};

TEST_P(QtOptionListSearch, SelectsTheFirstItemFromTheTopOrLeavesTheSelection)
{
    for (const char* item : {"speex", "speex-wb", "RAW", "audio/L16;rate=8000", "audio/L16;rate=16000"})
        m_list.append(item);
    m_list.append(gbk("个性化语音引擎"));
    m_list.append(gbk("个人"));
    const int before = 4;
    m_combo.setCurrentIndex(before);
    QSignalSpy activated(&m_combo, &QComboBox::activated);

    EXPECT_EQ(m_list.selectByText(GetParam().prefix), GetParam().found);
    EXPECT_EQ(m_list.selection(), GetParam().found >= 0 ? GetParam().found : before);
    EXPECT_EQ(activated.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, QtOptionListSearch,
    ::testing::Values(Search{"ExactTextTakesTheUpperOfTwo", "speex", 0},
                      Search{"LongerPrefix", "speex-", 1},
                      Search{"AsciiCaseIgnored", "raw", 2},
                      Search{"UpperCaseAgainstLower", "SPEEX-WB", 1},
                      Search{"FirstOfSeveral", "audio/L16", 3},
                      Search{"FullItem", "audio/L16;rate=16000", 4},
                      Search{"ChineseWhole", gbk("个性化语音引擎"), 5},
                      Search{"ChinesePrefix", gbk("个人"), 6},
                      Search{"EmptyMatchesTheTop", "", 0},
                      Search{"NoMatch", "amr", -1},
                      Search{"LongerThanEveryItem", "speex-wb-extra", -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavimar
