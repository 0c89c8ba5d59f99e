// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>

#include <utility>

namespace tavimar {

void QtEventPump::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void QtEventPump::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace tavimar
