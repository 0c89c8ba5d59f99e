// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tavimar {

// SIGTERM, SIGINT and SIGHUP (a desktop session, a service manager or a terminal asking the
// program to end) turned into an ordinary call from the event loop. The handler only writes
// the signal's number into a pipe, so whatever ran when the signal came (a collection, a save)
// finishes its step first; `onStop` then runs from the loop like any other event.
class QtStopSignals : public QObject {
public:
    // Catches the signals from now on. Until an object exists to hear them, they wait in the
    // pipe; call this as early as possible. Idempotent.
    static void catchSignals();

    // Needs the application object. Calls `onStop` once for every signal that came.
    explicit QtStopSignals(std::function<void(int signalNumber)> onStop);
    ~QtStopSignals() override;
    QtStopSignals(const QtStopSignals&) = delete;
    QtStopSignals& operator=(const QtStopSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace tavimar
