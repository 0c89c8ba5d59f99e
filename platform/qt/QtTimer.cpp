// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtTimer.h"

#include <QTimer>

namespace tavimar {

void QtTimer::setPeriod(int milliseconds)
{
    if (milliseconds > 0) {
        m_timer->start(milliseconds);
        return;
    }
    m_timer->stop();
    m_timer->setInterval(0);
}

}  // namespace tavimar
