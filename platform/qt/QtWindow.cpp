// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtWindow.h"

#include <QWidget>

namespace tavimar {

void QtWindow::show()
{
    m_window->show();
}

}  // namespace tavimar
