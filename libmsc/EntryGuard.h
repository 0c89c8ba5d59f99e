// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What stands between an entry point's C++ body and its C caller: no exception passes, and
// every failure is told in one line on stderr (msc.h gives its form).

#include "libmsc/MscStatus.h"

#include <string>

namespace tavimar::msc {

void logFailure(const char* entryPoint, int status, const char* why = nullptr) noexcept;

// The status for the exception being handled; only to be called from a catch block.
int statusOfCurrentException() noexcept;

// Runs body(std::string& why), which gives a status and may set its own reason for the line.
template <typename Body>
int guarded(const char* entryPoint, Body&& body) noexcept
{
    std::string why;
    int status;
    try {
        status = body(why);
    } catch (...) {
        why.clear();
        status = statusOfCurrentException();
    }
    logFailure(entryPoint, status, why.empty() ? nullptr : why.c_str());
    return status;
}

} // namespace tavimar::msc
