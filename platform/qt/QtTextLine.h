// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

class QLabel;

namespace tavimar {

// A one-line text shown in a label (the status-bar panel, the transparent label).
class QtTextLine : public TextLine {
public:
    explicit QtTextLine(QLabel* label);

    Text text() const override;
    void setText(const Text& text) override;

private:
    QLabel* m_label;
    Text m_bytes;
};

}  // namespace tavimar
