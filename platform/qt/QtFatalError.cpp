#include "QtFatalError.h"

#include "Gbk.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace tavimar {

void QtFatalError::fatal(const Text& message)
{
    const std::string line = std::string("运行时出错!") + utf8FromGbkLossy(message);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);

    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QString::fromStdString(line), QMessageBox::Ok);
        QTimer::singleShot(m_autoCloseMilliseconds, &box, &QMessageBox::accept);
        box.exec();
    }
    _exit(255);
}

}  // namespace tavimar
