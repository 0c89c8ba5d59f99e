#include "QtEventPump.h"

#include <QCoreApplication>

namespace tavimar {

void QtEventPump::processPendingEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace tavimar
