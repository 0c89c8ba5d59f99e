// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace tavimar {

class QtCheckBox;
class QtOptionList;
class QtTextBox;
class QtTextLine;
class QtTimer;
class QtTrayIcon;
class QtWindow;

// What the window's events run. An empty function is skipped.
struct WindowHandlers {
    std::function<void()> StartUp;
    std::function<void()> ShutDown;
    std::function<void()> StartSynthesis;
    std::function<void()> ApplyDefaultSettings;
    std::function<void()> RebuildVoiceList;
    std::function<void()> RebuildCompressionLevels;
    std::function<void()> CheckWatchedFile;
};

// The main window with every control of its form. It is built hidden; create() runs the
// created event (StartUp) and then shows it. The logic reaches the controls only through
// the interfaces the accessors give.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setHandlers(WindowHandlers handlers);

    // The created event: StartUp runs (it may show the window itself), then the window is
    // shown with the focus in the edit box.
    void create();

    OptionList& engineTypeList();
    OptionList& voiceList();
    OptionList& speedList();
    OptionList& volumeList();
    OptionList& textTypeList();
    OptionList& textEncodingList();
    OptionList& backgroundSoundList();
    OptionList& audioEncodingList();
    OptionList& audioFormatList();
    OptionList& compressionLevelList();
    TextBox& editBox();
    TextLine& statusPanel();
    TextLine& caption();
    CheckBox& saveBox();
    Timer& clock();
    Window& windowControl();
    TrayIcon& trayIcon();

    enum ListId {
        EngineType,
        Voice,
        Speed,
        Volume,
        TextType,
        TextEncoding,
        BackgroundSound,
        AudioEncoding,
        AudioFormat,
        CompressionLevel,
        ListCount
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void setFocusOrder();
    void placeOnScreen();
    void bindEvents();
    void run(const std::function<void()> WindowHandlers::*handler);

    WindowHandlers m_handlers;
    bool m_closed = false;

    QPlainTextEdit* m_edit = nullptr;
    QGroupBox* m_group = nullptr;
    std::array<QComboBox*, ListCount> m_combos{};
    QCheckBox* m_saveCheck = nullptr;
    QPushButton* m_defaultsButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_transLabel = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusPanel = nullptr;
    QTimer* m_clock = nullptr;

    std::array<std::unique_ptr<QtOptionList>, ListCount> m_lists;
    std::unique_ptr<QtTextBox> m_editAdapter;
    std::unique_ptr<QtTextLine> m_statusAdapter;
    std::unique_ptr<QtTextLine> m_captionAdapter;
    std::unique_ptr<QtCheckBox> m_saveAdapter;
    std::unique_ptr<QtTimer> m_clockAdapter;
    std::unique_ptr<QtWindow> m_windowAdapter;
    std::unique_ptr<QtTrayIcon> m_trayAdapter;
};

}  // namespace tavimar
