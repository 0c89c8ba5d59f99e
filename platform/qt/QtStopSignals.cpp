// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtStopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tavimar {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both ends non-blocking: a flood of signals drops bytes rather than blocking the handler,
// and one byte is enough to wake the loop.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void QtStopSignals::catchSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;  // the signals keep their default: the program ends at once
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on, so a save under way is never cut short.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QtStopSignals::QtStopSignals(std::function<void(int signalNumber)> onStop) : m_onStop(std::move(onStop))
{
    catchSignals();
    if (signalPipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
}

QtStopSignals::~QtStopSignals() = default;

void QtStopSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
            if (m_onStop)
                m_onStop(bytes[i]);
        }
    }
}

}  // namespace tavimar
