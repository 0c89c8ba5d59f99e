// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "platform/qt/QtTextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace tavimar {
namespace {

// What typing does: a key press carrying the character, as an input method delivers it.
void type(QWidget* widget, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

struct Bytes {
    const char* name;
    Text bytes;
    friend void PrintTo(const Bytes& b, std::ostream* os) { *os << b.name; }
};

class QtTextBoxExactBytes : public ::testing::TestWithParam<Bytes> {
protected:
    QPlainTextEdit m_edit;
    QtTextBox m_box{&m_edit};
};

// Bytes that do not survive a trip through the widget's text must still come back unchanged
// while the user has not touched the box.
TEST_P(QtTextBoxExactBytes, ContentIsWhatWasSetUntilTheUserEdits)
{
    const Text& bytes = GetParam().bytes;
    m_box.setContent(bytes);
    EXPECT_EQ(m_box.content(), bytes);
    EXPECT_EQ(m_box.content(), bytes) << "reading must not change anything";

    // A user edit: the content becomes what is shown, encoded as GB18030.
    m_edit.moveCursor(QTextCursor::End);
    type(&m_edit, QStringLiteral("好"));
    const Text edited = m_box.content();
    EXPECT_EQ(edited, convertLossy("GB18030", "UTF-8", m_edit.toPlainText().toStdString(), "?"));
    EXPECT_EQ(edited.substr(edited.size() - 2), gbk("好"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, QtTextBoxExactBytes,
    ::testing::Values(Bytes{"Utf8WithByteOrderMark", "\xEF\xBB\xBF" "\xE4\xBD\xA0\xE5\xA5\xBD, world"},
                      Bytes{"WindowsLineBreaks", gbk("第一行\r\n第二行\r\n")},
                      Bytes{"LoneCarriageReturn", "a\rb"},
                      Bytes{"UndecodableBytes", "\x81\x20\xFF\x80z"},
                      Bytes{"NoBreakSpace", "x\xA0y"},
                      Bytes{"Gbk", gbk("语音已合成　完毕")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtTextBox, ShowsBytesDecodedAsGbk)
{
    QPlainTextEdit edit;
    QtTextBox box(&edit);
    // UTF-8 bytes read as GBK: the user sees what the program will treat them as.
    box.setContent("\xEF\xBB\xBF" "\xE4\xBD\xA0");
    EXPECT_EQ(edit.toPlainText().toStdString(), utf8FromGbkLossy("\xEF\xBB\xBF" "\xE4\xBD\xA0"));
    EXPECT_NE(edit.toPlainText(), QStringLiteral("\uFEFF你"));
}

TEST(QtTextBox, TypedTextKeepsWhatGbkLacksInItsGb18030Form)
{
    QPlainTextEdit edit;
    QtTextBox box(&edit);
    box.setContent(gbk("旧"));
    edit.setPlainText(QStringLiteral("新文本 \U0001F600 end"));
    // U+1F600 is the four bytes 9439FC36 in GB18030; every other character stays GBK.
    EXPECT_EQ(box.content(), gbk("新文本 ") + "\x94\x39\xFC\x36" + " end");
    EXPECT_EQ(box.heldText(), (CodedText{box.content(), TextCoding::Gb18030}));
}

TEST(QtTextBox, AFileIsShownDecodedByItsCodingAndHeldAsItWasUntilEdited)
{
    QPlainTextEdit edit;
    QtTextBox box(&edit);
    const CodedText file{"\xEF\xBB\xBF" "\xE4\xBD\xA0\xE5\xA5\xBD", TextCoding::Utf8};  // BOM 你好
    box.setFileText(file);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("你好"));
    EXPECT_EQ(box.heldText(), file);
    EXPECT_EQ(box.content(), gbk("你好"));

    edit.moveCursor(QTextCursor::End);
    type(&edit, QStringLiteral("！"));
    EXPECT_EQ(box.heldText(), (CodedText{gbk("你好！"), TextCoding::Gb18030}));
}

TEST(QtTextBox, SettingAgainForgetsTheEdit)
{
    QPlainTextEdit edit;
    QtTextBox box(&edit);
    box.setContent("first");
    QTest::keyClicks(&edit, QStringLiteral("typed "));
    box.setContent("\xEF\xBB\xBFsecond");
    EXPECT_EQ(box.content(), "\xEF\xBB\xBFsecond");
}

}  // namespace
}  // namespace tavimar
