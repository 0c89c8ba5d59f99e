// SPDX-License-Identifier: GPL-3.0-or-later
// Every adapter that carries a text to a widget must hand back the very GBK bytes it was
// given, and show them decoded.
#include "platform/Gbk.h"
#include "platform/qt/QtOptionList.h"
#include "platform/qt/QtTextBox.h"
#include "platform/qt/QtTextLine.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace tavimar {
namespace {

struct Sample {
    const char* name;
    const char* utf8;
    friend void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }
};

class GbkAdaptersTest : public ::testing::TestWithParam<Sample> {};

TEST_P(GbkAdaptersTest, GiveBackTheBytesTheyWereGivenAndShowThemDecoded)
{
    const QString shown = QString::fromUtf8(GetParam().utf8);
    const Text bytes = gbk(GetParam().utf8);

    QComboBox combo;
    QtOptionList list(&combo);
    list.append(bytes);
    EXPECT_EQ(list.itemText(0), bytes);
    EXPECT_EQ(combo.itemText(0), shown);

    QPlainTextEdit edit;
    QtTextBox box(&edit);
    box.setContent(bytes);
    EXPECT_EQ(box.content(), bytes);
    EXPECT_EQ(edit.toPlainText(), shown);

    QLabel label;
    QtTextLine line(&label);
    line.setText(bytes);
    EXPECT_EQ(line.text(), bytes);
    EXPECT_EQ(label.text(), shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkAdaptersTest,
                         ::testing::Values(Sample{"FullWidthSpaces", "　语音　设置　"},
                                           Sample{"Mixed", "个性化语音引擎 speex-wb 16000"},
                                           Sample{"Markup", "<b>语音</b>已合成"},
                                           Sample{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GbkAdapters, FullWidthSpaceIsTheGbkPairA1A1)
{
    // The synthesis request strips exactly these bytes; the widgets must produce them.
    QPlainTextEdit edit;
    QtTextBox box(&edit);
    edit.setPlainText(QStringLiteral("你好　世界"));
    const Text content = box.content();
    EXPECT_NE(content.find("\xA1\xA1"), Text::npos);
    EXPECT_EQ(content, gbk("你好　世界"));
}

}  // namespace
}  // namespace tavimar
