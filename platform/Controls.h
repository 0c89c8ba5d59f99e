// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"
#include "platform/TextCoding.h"

#include <functional>

namespace tavimar {

// What the program's logic needs of the window's controls. The Qt adapters implement these
// over real widgets; tests use the in-memory fakes.

// A drop-down list of item texts with a current selection (a 0-based position, or -1).
class OptionList {
public:
    virtual ~OptionList() = default;
    virtual void clear() = 0;
    virtual void append(const Text& item) = 0;
    virtual void insert(int position, const Text& item) = 0;
    virtual int count() const = 0;
    // The empty text when the position is -1 or past the last item.
    virtual Text itemText(int position) const = 0;
    virtual int selection() const = 0;
    // Selects the first item whose text begins with `prefix`, ASCII letter case ignored, and
    // gives its position; -1 and the selection unchanged when none does. Raises no event.
    virtual int selectByText(const Text& prefix) = 0;
};

// The multi-line edit box holding the text to be spoken.
class TextBox {
public:
    virtual ~TextBox() = default;
    // The text shown, as GB18030 (GBK for every character GBK holds); bytes set with
    // setContent() come back unchanged until the user edits the box.
    virtual Text content() const = 0;
    virtual void setContent(const Text& text) = 0;
    // Shows a file's text decoded by its coding; heldText() gives back exactly these bytes
    // until the user edits the box.
    virtual void setFileText(const CodedText& text) = 0;
    // What a request speaks: the bytes set last with their coding while the box is unedited,
    // else the text shown as GB18030.
    virtual CodedText heldText() const = 0;
};

// One line of text shown to the user: the status-bar panel, the transparent label's caption.
class TextLine {
public:
    virtual ~TextLine() = default;
    virtual Text text() const = 0;
    virtual void setText(const Text& text) = 0;
};

class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual bool isChecked() const = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    // A period above 0 starts the tick at that period; 0 stops it.
    virtual void setPeriod(int milliseconds) = 0;
};

// Runs every window event that is already waiting, without waiting for more.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processPendingEvents() = 0;
    // Queues `call` to run from the event loop once the current event's handling has returned.
    virtual void post(std::function<void()> call) = 0;
};

// The main window as start-up sees it.
class Window {
public:
    virtual ~Window() = default;
    virtual void show() = 0;
};

// The notification-area icon: the program's built-in picture with a tip, no menu.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void add(const Text& tip) = 0;
};

// Ends the process after telling the user about a failure of the platform itself
// (exit status 255, no exit routines). Fakes record the text and return.
class FatalError {
public:
    virtual ~FatalError() = default;
    virtual void fatal(const Text& message) = 0;
};

}  // namespace tavimar
