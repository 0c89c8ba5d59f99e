// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

class QTimer;

namespace tavimar {

class QtTimer : public Timer {
public:
    explicit QtTimer(QTimer* timer) : m_timer(timer) {}
    void setPeriod(int milliseconds) override;

private:
    QTimer* m_timer;
};

}  // namespace tavimar
