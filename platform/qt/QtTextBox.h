// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

#include <QString>

class QPlainTextEdit;

namespace tavimar {

// The edit box. Bytes that were set come back unchanged as long as the box shows what they
// were turned into (a UTF-8 file with its byte-order mark must reach the speech library as
// it was); once the user has changed the text, the content is what is shown, in GB18030.
class QtTextBox : public TextBox {
public:
    explicit QtTextBox(QPlainTextEdit* edit);

    Text content() const override;
    void setContent(const Text& text) override;
    void setFileText(const CodedText& text) override;
    CodedText heldText() const override;

private:
    bool edited() const;

    QPlainTextEdit* m_edit;
    CodedText m_held;
    // The widget's text right after the last set, line breaks as the widget keeps them.
    QString m_shown;
};

}  // namespace tavimar
