// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtFatalError.h"

#include "platform/Gbk.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace tavimar {
namespace {

// The box runs an event loop, and nothing of the program may run inside it: the watcher's
// tick would start a request against the library that just failed.
void stopWindowTimers()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QTimer* timer : window->findChildren<QTimer*>())
            timer->stop();
    }
}

QMessageBox* shownBox = nullptr;

}  // namespace

bool QtFatalError::dismissShownBox()
{
    if (!shownBox)
        return false;
    shownBox->accept();
    return true;
}

void fatalBeforeWindow(const char* messageUtf8)
{
    std::fprintf(stderr, "运行时出错!%s\n", messageUtf8);
    std::fflush(stderr);
    _exit(255);
}

void QtFatalError::fatal(const Text& message)
{
    static bool reporting = false;

    const std::string line = std::string("运行时出错!") + utf8FromGbkLossy(message);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);

    if (!reporting && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        reporting = true;
        stopWindowTimers();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QString::fromStdString(line), QMessageBox::Ok);
        // Waits for the user, however long that takes.
        shownBox = &box;
        box.exec();
        shownBox = nullptr;
    }
    _exit(255);
}

}  // namespace tavimar
