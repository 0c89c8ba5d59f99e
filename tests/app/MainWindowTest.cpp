// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>

namespace tavimar {
namespace {

const char* const FocusOrder[] = {
    "编辑框1",       "组合框_引擎类型", "组合框_语速",     "组合框_音量",     "组合框_发音人",
    "组合框_文本类型", "组合框_文本编码", "组合框_背景音",   "组合框_音频编码", "组合框_音频格式",
    "按钮_恢复默认",   "组合框_压缩等级", "选择框1",         "按钮_开始合成",
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        WindowHandlers h;
        h.StartUp = counter("StartUp");
        h.ShutDown = counter("ShutDown");
        h.StartSynthesis = counter("StartSynthesis");
        h.ApplyDefaultSettings = counter("ApplyDefaultSettings");
        h.RebuildVoiceList = counter("RebuildVoiceList");
        h.RebuildCompressionLevels = counter("RebuildCompressionLevels");
        h.CheckWatchedFile = counter("CheckWatchedFile");
        m_window.setHandlers(h);
    }

    std::function<void()> counter(const std::string& name)
    {
        return [this, name] { ++m_calls[name]; };
    }

    int calls(const std::string& name) { return m_calls[name]; }

    template <typename T = QWidget>
    T* control(const char* name)
    {
        T* found = m_window.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Shown and active, as the offscreen platform needs for keyboard focus.
    void showActive()
    {
        m_window.create();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    QString focusName() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<none>");
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    std::map<std::string, int> m_calls;
    MainWindow m_window;
};

struct Placement {
    const char* name;
    const char* kind;
    QRect windowRect;
    const char* text;
};

// Rectangles in window coordinates: controls of the group box sit at (7, 237) plus their own.
const Placement Form[] = {
    {"编辑框1", "QPlainTextEdit", {7, 8, 457, 219}, ""},
    {"分组框1", "QGroupBox", {7, 237, 457, 182}, "语音设置"},
    {"标签1", "QLabel", {15, 261, 49, 13}, "引擎类型"},
    {"组合框_引擎类型", "QComboBox", {68, 258, 114, 20}, ""},
    {"标签7", "QLabel", {15, 287, 49, 13}, "文本编码"},
    {"组合框_文本编码", "QComboBox", {68, 284, 114, 20}, ""},
    {"标签6", "QLabel", {15, 313, 49, 13}, "文本类型"},
    {"组合框_文本类型", "QComboBox", {68, 310, 114, 20}, ""},
    {"标签10", "QLabel", {15, 339, 49, 13}, "音频格式"},
    {"组合框_音频格式", "QComboBox", {68, 336, 114, 20}, ""},
    {"标签9", "QLabel", {15, 366, 49, 13}, "音频编码"},
    {"组合框_音频编码", "QComboBox", {68, 363, 114, 20}, ""},
    {"标签2", "QLabel", {15, 392, 49, 13}, "压缩等级"},
    {"组合框_压缩等级", "QComboBox", {68, 389, 114, 20}, ""},
    {"标签5", "QLabel", {201, 264, 34, 13}, "发音人"},
    {"组合框_发音人", "QComboBox", {244, 261, 114, 20}, ""},
    {"标签8", "QLabel", {201, 289, 34, 13}, "背景音"},
    {"组合框_背景音", "QComboBox", {244, 286, 114, 20}, ""},
    {"标签3", "QLabel", {201, 314, 34, 13}, "语速"},
    {"组合框_语速", "QComboBox", {244, 311, 114, 20}, ""},
    {"标签4", "QLabel", {201, 339, 34, 13}, "音量"},
    {"组合框_音量", "QComboBox", {244, 336, 114, 20}, ""},
    {"选择框1", "QCheckBox", {244, 365, 114, 16}, "保存语音文件"},
    {"按钮_恢复默认", "QPushButton", {244, 388, 114, 22}, "默认值"},
    {"按钮_开始合成", "QPushButton", {375, 261, 72, 24}, "开始合成"},
    {"透明标签1", "QLabel", {8, 424, 360, 16}, ""},
    {"状态条1", "QStatusBar", {3, 448, 469, 20}, ""},
};

QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return {};
}

TEST_F(MainWindowTest, EveryControlHasItsKindRectangleAndText)
{
    showActive();
    for (const Placement& p : Form) {
        SCOPED_TRACE(p.name);
        QWidget* w = control(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(p.kind)) << w->metaObject()->className();
        EXPECT_EQ(QRect(w->mapTo(&m_window, QPoint(0, 0)), w->size()), p.windowRect);
        EXPECT_EQ(shownText(w), QString::fromUtf8(p.text));
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
    }
    // Nothing of the form lies outside the client area.
    EXPECT_TRUE(m_window.rect().contains(control("状态条1")->geometry()));
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndHasOnlyACloseBox)
{
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Tavimar"));
    EXPECT_EQ(m_window.minimumSize(), QSize(480, 470));
    EXPECT_EQ(m_window.maximumSize(), QSize(480, 470));

    const Qt::WindowFlags flags = m_window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(m_window.pos(), QPoint((screen.width() - 480) / 2, (screen.height() - 470) / 2));
}

TEST_F(MainWindowTest, ArtworkIsBuiltIntoTheProgram)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/tavimar/tray.png")));
    const QList<QSize> sizes = m_window.windowIcon().availableSizes();
    for (int size : {256, 128, 48, 32, 24, 16})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;

    m_window.trayIcon().add(gbk("Tavimar"));
    auto* tray = m_window.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Tavimar"));
    EXPECT_TRUE(tray->icon().availableSizes().contains(QSize(255, 255)));
}

TEST_F(MainWindowTest, StartsHiddenEmptyAndStopped)
{
    EXPECT_FALSE(m_window.isVisible());
    OptionList* lists[] = {&m_window.engineTypeList(),   &m_window.voiceList(),         &m_window.speedList(),
                           &m_window.volumeList(),       &m_window.textTypeList(),      &m_window.textEncodingList(),
                           &m_window.backgroundSoundList(), &m_window.audioEncodingList(), &m_window.audioFormatList(),
                           &m_window.compressionLevelList()};
    for (OptionList* list : lists) {
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->selection(), -1);
    }
    for (const char* name : {"组合框_引擎类型", "组合框_压缩等级"})
        EXPECT_FALSE(control<QComboBox>(name)->isEditable()) << name;

    EXPECT_EQ(m_window.editBox().content(), "");
    EXPECT_EQ(m_window.statusPanel().text(), "");
    EXPECT_EQ(m_window.caption().text(), "");
    EXPECT_FALSE(m_window.saveBox().isChecked());

    auto* clock = control<QTimer>("时钟1");
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isActive());
    EXPECT_EQ(clock->interval(), 0);
    EXPECT_EQ(calls("CheckWatchedFile"), 0);
    EXPECT_EQ(calls("StartUp"), 0);
}

TEST_F(MainWindowTest, CreateRunsStartUpWhileHiddenThenShowsWithFocusInTheEditBox)
{
    bool visibleDuringStartUp = true;
    WindowHandlers h;
    h.StartUp = [&] {
        visibleDuringStartUp = m_window.isVisible();
        ++m_calls["StartUp"];
    };
    m_window.setHandlers(h);

    showActive();
    EXPECT_EQ(calls("StartUp"), 1);
    EXPECT_FALSE(visibleDuringStartUp);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(focusName(), QStringLiteral("编辑框1"));
}

TEST_F(MainWindowTest, StartUpMayShowTheWindowItself)
{
    WindowHandlers h;
    h.StartUp = [&] { m_window.windowControl().show(); };
    m_window.setHandlers(h);
    m_window.create();
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(MainWindowTest, TabWalksTheFocusOrderAndWrapsBothWays)
{
    showActive();
    ASSERT_EQ(focusName(), QStringLiteral("编辑框1"));

    for (size_t i = 1; i <= std::size(FocusOrder); ++i) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focusName(), QString::fromUtf8(FocusOrder[i % std::size(FocusOrder)])) << "Tab " << i;
    }
    EXPECT_EQ(focusName(), QStringLiteral("编辑框1"));
    for (size_t i = std::size(FocusOrder); i > 0; --i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusName(), QString::fromUtf8(FocusOrder[i - 1])) << "Shift+Tab to " << FocusOrder[i - 1];
    }
    EXPECT_EQ(control<QPlainTextEdit>("编辑框1")->toPlainText(), QString()) << "Tab typed into the edit box";
}

TEST_F(MainWindowTest, OnlyTheOrderedControlsTakeTheFocus)
{
    // Combo lists open in windows of their own and are not part of the window's focus order.
    QStringList focusable;
    for (QWidget* w : m_window.findChildren<QWidget*>()) {
        if (w->window() == &m_window && (w->focusPolicy() & Qt::TabFocus))
            focusable << w->objectName();
    }
    QStringList expected;
    for (const char* name : FocusOrder)
        expected << QString::fromUtf8(name);
    focusable.sort();
    expected.sort();
    EXPECT_EQ(focusable.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

TEST_F(MainWindowTest, EditBoxKeepsEnterAndGivesAwayTab)
{
    showActive();
    auto* edit = control<QPlainTextEdit>("编辑框1");
    QTest::keyClicks(edit, QStringLiteral("ab"));
    press(Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("c"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("ab\nc"));
    EXPECT_EQ(focusName(), QStringLiteral("编辑框1"));

    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("组合框_引擎类型"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("ab\nc"));
}

TEST_F(MainWindowTest, EnterOnAButtonClicksNothingAndSpacePressesIt)
{
    showActive();
    control("按钮_开始合成")->setFocus();
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    EXPECT_EQ(calls("StartSynthesis"), 0);
    EXPECT_EQ(focusName(), QStringLiteral("按钮_开始合成"));
    EXPECT_TRUE(m_window.isVisible());

    press(Qt::Key_Space);
    EXPECT_EQ(calls("StartSynthesis"), 1);
}

struct FocusedControl {
    const char* label;
    const char* name;
    friend void PrintTo(const FocusedControl& c, std::ostream* os) { *os << c.label; }
};

class MainWindowEscape : public MainWindowTest, public ::testing::WithParamInterface<FocusedControl> {};

TEST_P(MainWindowEscape, ClosesTheWindowFromAnyControlAndShutsDownOnce)
{
    showActive();
    control(GetParam().name)->setFocus();
    ASSERT_EQ(focusName(), QString::fromUtf8(GetParam().name));
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(calls("ShutDown"), 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, MainWindowEscape,
                         ::testing::Values(FocusedControl{"EditBox", "编辑框1"},
                                           FocusedControl{"EngineList", "组合框_引擎类型"},
                                           FocusedControl{"CompressionList", "组合框_压缩等级"},
                                           FocusedControl{"DefaultsButton", "按钮_恢复默认"},
                                           FocusedControl{"SaveCheckBox", "选择框1"},
                                           FocusedControl{"StartButton", "按钮_开始合成"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainWindowTest, EscapeWithAnOpenListClosesOnlyTheList)
{
    showActive();
    m_window.engineTypeList().append(gbk("中文合成引擎"));
    m_window.engineTypeList().append(gbk("英文合成引擎"));
    auto* combo = control<QComboBox>("组合框_引擎类型");
    combo->setFocus();
    combo->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);

    QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(calls("ShutDown"), 0);
    EXPECT_EQ(calls("RebuildVoiceList"), 0);

    // With the list closed, the next Esc is the window's again.
    combo->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(calls("ShutDown"), 1);
}

TEST_F(MainWindowTest, CloseRunsShutDownAndIsNeverRefused)
{
    m_window.create();
    EXPECT_TRUE(m_window.close());
    EXPECT_EQ(calls("ShutDown"), 1);
    EXPECT_FALSE(m_window.isVisible());
}

struct ListEvent {
    const char* combo;
    const char* handler;
    OptionList& (MainWindow::*list)();
    friend void PrintTo(const ListEvent& e, std::ostream* os) { *os << e.handler; }
};

class MainWindowListEvent : public MainWindowTest, public ::testing::WithParamInterface<ListEvent> {};

// Only a choice by the user raises the handler; the program's own selection does not.
TEST_P(MainWindowListEvent, UserChoiceRunsTheHandlerProgramSelectionDoesNot)
{
    showActive();
    OptionList& list = (m_window.*GetParam().list)();
    for (const char* item : {"raw", "speex", "speex-wb"})
        list.append(item);
    auto* combo = control<QComboBox>(GetParam().combo);

    list.selectByText("speex");
    combo->setCurrentIndex(2);
    list.selectByText("raw");
    EXPECT_EQ(calls(GetParam().handler), 0);

    combo->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(list.selection(), 1);
    EXPECT_EQ(calls(GetParam().handler), 1);

    combo->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QWidget* view = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(list.selection(), 2);
    EXPECT_EQ(calls(GetParam().handler), 2);
    EXPECT_EQ(calls("ShutDown"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MainWindowListEvent,
    ::testing::Values(ListEvent{"组合框_引擎类型", "RebuildVoiceList", &MainWindow::engineTypeList},
                      ListEvent{"组合框_音频编码", "RebuildCompressionLevels", &MainWindow::audioEncodingList}),
    [](const auto& info) { return std::string(info.param.handler); });

TEST_F(MainWindowTest, OtherListsRaiseNothing)
{
    showActive();
    m_window.voiceList().append("a");
    m_window.voiceList().append("b");
    control("组合框_发音人")->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(m_window.voiceList().selection(), 0);
    int total = 0;
    for (const auto& [name, count] : m_calls)
        total += name == "StartUp" ? 0 : count;
    EXPECT_EQ(total, 0);
}

TEST_F(MainWindowTest, ButtonsAndClockRunTheirHandlers)
{
    showActive();
    QTest::mouseClick(control("按钮_开始合成"), Qt::LeftButton);
    EXPECT_EQ(calls("StartSynthesis"), 1);
    QTest::mouseClick(control("按钮_恢复默认"), Qt::LeftButton);
    EXPECT_EQ(calls("ApplyDefaultSettings"), 1);

    QTest::mouseClick(control("选择框1"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(m_window.saveBox().isChecked());

    m_window.clock().setPeriod(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("CheckWatchedFile") > 0; }, 5000));
    m_window.clock().setPeriod(0);
    EXPECT_FALSE(control<QTimer>("时钟1")->isActive());
}

TEST_F(MainWindowTest, ATickCanRunInsideAHandlerOfAnEarlierTick)
{
    // The first tick stands for a synthesis that collects audio and processes events meanwhile.
    int depth = 0, deepest = 0, ticks = 0;
    WindowHandlers h;
    h.CheckWatchedFile = [&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 1; }, 5000));
        }
        --depth;
    };
    m_window.setHandlers(h);
    m_window.clock().setPeriod(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 1; }, 5000));
    m_window.clock().setPeriod(0);
    EXPECT_EQ(deepest, 2);
}

TEST_F(MainWindowTest, NothingRunsAfterTheCloseNotEvenATickAlreadyQueued)
{
    showActive();
    std::vector<std::string> order;
    WindowHandlers h;
    h.ShutDown = [&] { order.push_back("ShutDown"); };
    h.CheckWatchedFile = [&] { order.push_back("tick"); };
    h.StartSynthesis = [&] { order.push_back("StartSynthesis"); };
    m_window.setHandlers(h);
    // Heard after the window's own connection: its tick is queued when the window closes.
    auto* clock = control<QTimer>("时钟1");
    int emitted = 0;
    QObject::connect(clock, &QTimer::timeout, &m_window, [&] {
        if (++emitted == 2)
            m_window.close();
    });
    m_window.clock().setPeriod(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return emitted >= 2; }, 5000));
    QTest::qWait(50);
    QTest::mouseClick(control("按钮_开始合成"), Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "ShutDown"}));
    EXPECT_FALSE(clock->isActive());
}

TEST_F(MainWindowTest, HandPointerOnlyOverTheClickables)
{
    for (const char* name : {"按钮_开始合成", "按钮_恢复默认", "选择框1"})
        EXPECT_EQ(control(name)->cursor().shape(), Qt::PointingHandCursor) << name;
    for (const char* name : {"编辑框1", "组合框_引擎类型", "标签1", "分组框1"})
        EXPECT_NE(control(name)->cursor().shape(), Qt::PointingHandCursor) << name;
    EXPECT_NE(m_window.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MainWindowTest, ButtonsAreNeverDefault)
{
    for (const char* name : {"按钮_开始合成", "按钮_恢复默认"}) {
        auto* button = control<QPushButton>(name);
        EXPECT_FALSE(button->autoDefault()) << name;
        EXPECT_FALSE(button->isDefault()) << name;
    }
}

TEST_F(MainWindowTest, ScreenReadersReadEachListByItsCaption)
{
    showActive();
    struct Pair {
        const char* label;
        const char* combo;
    };
    const Pair pairs[] = {{"标签1", "组合框_引擎类型"}, {"标签2", "组合框_压缩等级"}, {"标签5", "组合框_发音人"},
                          {"标签4", "组合框_音量"}};
    for (const Pair& p : pairs) {
        auto* label = control<QLabel>(p.label);
        EXPECT_EQ(label->buddy(), control(p.combo)) << p.label;
        QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(control(p.combo));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->text(QAccessible::Name), label->text()) << p.combo;
    }
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(control("编辑框1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->text(QAccessible::Name).isEmpty());

    // A label's accessible name would replace its text for a screen reader.
    m_window.statusPanel().setText(gbk("已成功连接服务器"));
    m_window.caption().setText(gbk("正在保存"));
    for (const char* name : {"状态条1_面板0", "透明标签1"}) {
        auto* label = control<QLabel>(name);
        EXPECT_TRUE(label->accessibleName().isEmpty()) << name;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), label->text()) << name;
    }
}

TEST_F(MainWindowTest, StatusPanelSpansTheBarWithoutGrip)
{
    showActive();
    auto* bar = control<QStatusBar>("状态条1");
    auto* panel = control<QLabel>("状态条1_面板0");
    EXPECT_FALSE(bar->isSizeGripEnabled());
    EXPECT_EQ(panel->parentWidget(), bar);
    m_window.statusPanel().setText(gbk("语音已合成"));
    EXPECT_EQ(panel->text(), QStringLiteral("语音已合成"));
    EXPECT_TRUE(panel->isVisible());
    // The bar's own margins aside, the one panel takes its whole width.
    EXPECT_GE(panel->width(), bar->width() - 12);
}

}  // namespace
}  // namespace tavimar
