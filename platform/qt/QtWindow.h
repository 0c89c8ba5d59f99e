// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

class QWidget;

namespace tavimar {

class QtWindow : public Window {
public:
    explicit QtWindow(QWidget* window) : m_window(window) {}
    void show() override;

private:
    QWidget* m_window;
};

}  // namespace tavimar
