#pragma once

#include "platform/Controls.h"

#include <QString>

class QPlainTextEdit;

namespace tavimar {

// The edit box. Bytes that were set come back unchanged as long as the box shows what they
// were turned into (a UTF-8 file with its byte-order mark must reach the speech library as
// it was); once the user has changed the text, the content is what is shown, in GBK.
class QtTextBox : public TextBox {
public:
    explicit QtTextBox(QPlainTextEdit* edit);

    Text content() const override;
    void setContent(const Text& text) override;

private:
    QPlainTextEdit* m_edit;
    Text m_bytes;
    // The widget's text right after setContent(), line breaks as the widget keeps them.
    QString m_shown;
};

}  // namespace tavimar
