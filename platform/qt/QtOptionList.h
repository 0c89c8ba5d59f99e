// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

class QComboBox;

namespace tavimar {

// An option list over a combo box. Each item keeps its exact GBK bytes as item data and
// shows them decoded, so itemText() gives back what was added even where decoding is lossy.
class QtOptionList : public OptionList {
public:
    explicit QtOptionList(QComboBox* combo);

    void clear() override;
    void append(const Text& item) override;
    void insert(int position, const Text& item) override;
    int count() const override;
    Text itemText(int position) const override;
    int selection() const override;
    int selectByText(const Text& prefix) override;

private:
    QComboBox* m_combo;
};

}  // namespace tavimar
