// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtOptionList.h"
#include "platform/qt/QtTextBox.h"
#include "platform/qt/QtTextLine.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

// The artwork lives in this static library; referencing its initialiser from here keeps the
// linker from dropping it from the program file.
static void initArtwork()
{
    Q_INIT_RESOURCE(tavimar);
}

namespace tavimar {
namespace {

constexpr int ClientWidth = 480;
constexpr int ClientHeight = 470;

const QString TrayPicture = QStringLiteral(":/tavimar/tray.png");
constexpr int IconSizes[] = {256, 128, 48, 32, 24, 16};

// The form: every name, caption and rectangle of the window's controls.
struct ListForm {
    MainWindow::ListId id;
    const char16_t* labelName;
    const char16_t* labelText;
    QRect labelRect;
    const char16_t* comboName;
    QRect comboRect;
};

constexpr ListForm Lists[] = {
    {MainWindow::EngineType, u"标签1", u"引擎类型", {8, 24, 49, 13}, u"组合框_引擎类型", {61, 21, 114, 20}},
    {MainWindow::TextEncoding, u"标签7", u"文本编码", {8, 50, 49, 13}, u"组合框_文本编码", {61, 47, 114, 20}},
    {MainWindow::TextType, u"标签6", u"文本类型", {8, 76, 49, 13}, u"组合框_文本类型", {61, 73, 114, 20}},
    {MainWindow::AudioFormat, u"标签10", u"音频格式", {8, 102, 49, 13}, u"组合框_音频格式", {61, 99, 114, 20}},
    {MainWindow::AudioEncoding, u"标签9", u"音频编码", {8, 129, 49, 13}, u"组合框_音频编码", {61, 126, 114, 20}},
    {MainWindow::CompressionLevel, u"标签2", u"压缩等级", {8, 155, 49, 13}, u"组合框_压缩等级", {61, 152, 114, 20}},
    {MainWindow::Voice, u"标签5", u"发音人", {194, 27, 34, 13}, u"组合框_发音人", {237, 24, 114, 20}},
    {MainWindow::BackgroundSound, u"标签8", u"背景音", {194, 52, 34, 13}, u"组合框_背景音", {237, 49, 114, 20}},
    {MainWindow::Speed, u"标签3", u"语速", {194, 77, 34, 13}, u"组合框_语速", {237, 74, 114, 20}},
    {MainWindow::Volume, u"标签4", u"音量", {194, 102, 34, 13}, u"组合框_音量", {237, 99, 114, 20}},
};

QString str(const char16_t* s)
{
    return QString::fromUtf16(s);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    initArtwork();

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tavimar"));
    setFixedSize(ClientWidth, ClientHeight);
    QIcon icon;
    for (int size : IconSizes)
        icon.addFile(QStringLiteral(":/tavimar/icon-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    buildForm();
    setFocusOrder();
    placeOnScreen();
    bindEvents();

    for (int i = 0; i < ListCount; ++i)
        m_lists[i] = std::make_unique<QtOptionList>(m_combos[i]);
    m_editAdapter = std::make_unique<QtTextBox>(m_edit);
    m_statusAdapter = std::make_unique<QtTextLine>(m_statusPanel);
    m_captionAdapter = std::make_unique<QtTextLine>(m_transLabel);
    m_saveAdapter = std::make_unique<QtCheckBox>(m_saveCheck);
    m_clockAdapter = std::make_unique<QtTimer>(m_clock);
    m_windowAdapter = std::make_unique<QtWindow>(this);
    m_trayAdapter = std::make_unique<QtTrayIcon>(this, TrayPicture);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildForm()
{
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("编辑框1"));
    m_edit->setGeometry(7, 8, 457, 219);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab walks the form; Enter stays in the box as a line break.
    m_edit->setTabChangesFocus(true);
    m_edit->setAccessibleName(QStringLiteral("要合成语音的文本"));
    QPalette editColours = m_edit->palette();
    editColours.setColor(QPalette::Base, Qt::white);
    editColours.setColor(QPalette::Text, Qt::black);
    // The selection is hidden while the box does not have the focus.
    editColours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    editColours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    m_edit->setPalette(editColours);

    m_group = new QGroupBox(QStringLiteral("语音设置"), this);
    m_group->setObjectName(QStringLiteral("分组框1"));
    m_group->setAlignment(Qt::AlignLeft);
    m_group->setGeometry(7, 237, 457, 182);
    m_group->setFocusPolicy(Qt::NoFocus);

    for (const ListForm& form : Lists) {
        auto* combo = new QComboBox(m_group);
        combo->setObjectName(str(form.comboName));
        combo->setEditable(false);
        // The list drops down below the field instead of opening over it.
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        combo->setGeometry(form.comboRect);
        m_combos[form.id] = combo;

        auto* label = new QLabel(str(form.labelText), m_group);
        label->setObjectName(str(form.labelName));
        label->setGeometry(form.labelRect);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setFocusPolicy(Qt::NoFocus);
        // Screen readers name each list after its caption.
        label->setBuddy(combo);
    }

    m_saveCheck = new QCheckBox(QStringLiteral("保存语音文件"), m_group);
    m_saveCheck->setObjectName(QStringLiteral("选择框1"));
    m_saveCheck->setGeometry(237, 128, 114, 16);
    m_saveCheck->setCursor(Qt::PointingHandCursor);

    m_defaultsButton = new QPushButton(QStringLiteral("默认值"), m_group);
    m_defaultsButton->setObjectName(QStringLiteral("按钮_恢复默认"));
    m_defaultsButton->setGeometry(237, 151, 114, 22);

    m_startButton = new QPushButton(QStringLiteral("开始合成"), m_group);
    m_startButton->setObjectName(QStringLiteral("按钮_开始合成"));
    m_startButton->setGeometry(368, 24, 72, 24);

    // Neither button may take Enter: it clicks nothing in this window.
    for (QPushButton* button : {m_defaultsButton, m_startButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }

    m_transLabel = new QLabel(this);
    m_transLabel->setObjectName(QStringLiteral("透明标签1"));
    m_transLabel->setGeometry(8, 424, 360, 16);
    m_transLabel->setAlignment(Qt::AlignCenter);
    m_transLabel->setAutoFillBackground(false);
    m_transLabel->setFocusPolicy(Qt::NoFocus);
    QPalette black = m_transLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_transLabel->setPalette(black);
    // A label's accessible name would hide its text from screen readers; describe it instead.
    m_transLabel->setAccessibleDescription(QStringLiteral("保存语音文件的消息"));

    // A free-standing bar at the form's rectangle, not docked to the window's edge.
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("状态条1"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setGeometry(3, 448, 469, 20);
    m_statusBar->setFocusPolicy(Qt::NoFocus);
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setObjectName(QStringLiteral("状态条1_面板0"));
    m_statusPanel->setFocusPolicy(Qt::NoFocus);
    m_statusPanel->setAccessibleDescription(QStringLiteral("状态"));
    m_statusBar->addWidget(m_statusPanel, 1);

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("时钟1"));
    m_clock->setInterval(0);
}

void MainWindow::setFocusOrder()
{
    const QWidget* order[] = {
        m_edit,
        m_combos[EngineType],
        m_combos[Speed],
        m_combos[Volume],
        m_combos[Voice],
        m_combos[TextType],
        m_combos[TextEncoding],
        m_combos[BackgroundSound],
        m_combos[AudioEncoding],
        m_combos[AudioFormat],
        m_defaultsButton,
        m_combos[CompressionLevel],
        m_saveCheck,
        m_startButton,
    };
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect whole = screen->geometry();
    move(whole.x() + (whole.width() - ClientWidth) / 2, whole.y() + (whole.height() - ClientHeight) / 2);
}

void MainWindow::bindEvents()
{
    connect(m_startButton, &QPushButton::clicked, this, [this] { run(&WindowHandlers::StartSynthesis); });
    connect(m_defaultsButton, &QPushButton::clicked, this, [this] { run(&WindowHandlers::ApplyDefaultSettings); });
    // `activated` comes only from the user's choice, never from setCurrentIndex.
    connect(m_combos[EngineType], &QComboBox::activated, this, [this] { run(&WindowHandlers::RebuildVoiceList); });
    connect(m_combos[AudioEncoding], &QComboBox::activated, this,
            [this] { run(&WindowHandlers::RebuildCompressionLevels); });
    // Queued: a timer does not fire again while its own handler runs, and a synthesis started
    // from a tick processes events for as long as it collects; the next tick must still come.
    connect(
        m_clock, &QTimer::timeout, this, [this] { run(&WindowHandlers::CheckWatchedFile); }, Qt::QueuedConnection);
}

void MainWindow::run(const std::function<void()> WindowHandlers::*handler)
{
    // Once closed, nothing of the program runs again: not a tick already queued, not a click.
    if (m_closed)
        return;
    // A copy, so a handler that replaces the handlers does not destroy itself while running.
    std::function<void()> call = m_handlers.*handler;
    if (call)
        call();
}

void MainWindow::setHandlers(WindowHandlers handlers)
{
    m_handlers = std::move(handlers);
}

void MainWindow::create()
{
    run(&WindowHandlers::StartUp);
    if (!isVisible())
        show();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys reach the window only when the focused control has no use for them; an open
    // combo list takes its own Esc before this.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    run(&WindowHandlers::ShutDown);
    m_closed = true;
    m_clock->stop();
    event->accept();
}

OptionList& MainWindow::engineTypeList() { return *m_lists[EngineType]; }
OptionList& MainWindow::voiceList() { return *m_lists[Voice]; }
OptionList& MainWindow::speedList() { return *m_lists[Speed]; }
OptionList& MainWindow::volumeList() { return *m_lists[Volume]; }
OptionList& MainWindow::textTypeList() { return *m_lists[TextType]; }
OptionList& MainWindow::textEncodingList() { return *m_lists[TextEncoding]; }
OptionList& MainWindow::backgroundSoundList() { return *m_lists[BackgroundSound]; }
OptionList& MainWindow::audioEncodingList() { return *m_lists[AudioEncoding]; }
OptionList& MainWindow::audioFormatList() { return *m_lists[AudioFormat]; }
OptionList& MainWindow::compressionLevelList() { return *m_lists[CompressionLevel]; }
TextBox& MainWindow::editBox() { return *m_editAdapter; }
TextLine& MainWindow::statusPanel() { return *m_statusAdapter; }
TextLine& MainWindow::caption() { return *m_captionAdapter; }
CheckBox& MainWindow::saveBox() { return *m_saveAdapter; }
Timer& MainWindow::clock() { return *m_clockAdapter; }
Window& MainWindow::windowControl() { return *m_windowAdapter; }
TrayIcon& MainWindow::trayIcon() { return *m_trayAdapter; }

}  // namespace tavimar
