// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavimar {

// A local calendar time to the whole second.
struct LocalDateTime {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the epoch, UTC.
    virtual std::int64_t nowUtc() const = 0;
    // The offset of local time from UTC in force right now, in seconds (east positive).
    virtual long utcOffsetNow() const = 0;
    // A steady count of milliseconds for time-outs; only differences mean anything.
    virtual std::int64_t steadyMilliseconds() const = 0;
};

// The calendar form of `utcSeconds` shifted by `offsetSeconds`.
LocalDateTime toLocal(std::int64_t utcSeconds, long offsetSeconds);

// The local time now, with the offset in force now.
LocalDateTime localNow(const Clock& clock);

// A file's last-write time at the file system's full resolution.
struct FileTime {
    std::int64_t seconds = 0;  // since the epoch, UTC
    long nanoseconds = 0;      // 0..999999999
    bool operator==(const FileTime&) const = default;
};

// File access by path. Paths are UTF-8 as the file system stores them.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Size in bytes, or -1 when there is no such file.
    virtual std::int64_t fileSize(const std::string& path) const = 0;
    // Last-write time (UTC); nullopt when there is no such file.
    virtual std::optional<FileTime> lastWriteTime(const std::string& path) const = 0;
    // The whole content; empty when the file is missing, cannot be read or is empty. A short
    // read keeps what was read.
    virtual ByteBuffer readAll(const std::string& path) const = 0;
    // As readAll, into `out`; gives the errno when a regular file stands at the name but could
    // not be opened or read whole (no permission for a moment, an I/O error), else 0: nothing,
    // or something other than a regular file, at the name is the empty content.
    virtual int readWhole(const std::string& path, ByteBuffer& out) const
    {
        out = readAll(path);
        return 0;
    }
    // Creates or replaces the file with exactly `bytes`, whole or not at all; 0, or the errno
    // of the step that failed (nothing is left behind then). Only a regular file or a link
    // (the link itself, never its target) is replaced: EISDIR for a directory, EEXIST for a
    // device, FIFO or socket standing at the name.
    virtual int replaceWhole(const std::string& path, const ByteBuffer& bytes) = 0;
    bool writeAtomically(const std::string& path, const ByteBuffer& bytes) { return replaceWhole(path, bytes) == 0; }
    // Empties a regular file where it stands (same file, owner and mode), never through a
    // symbolic link; creates it empty when nothing stands at the name. Anything else at the name
    // (a device, a FIFO, a socket) is left unopened. False when neither worked.
    virtual bool emptyInPlace(const std::string& path) = 0;
    // Removes the temporary files that an interrupted save of `<name>.wav` left in `directory`
    // (regular files of this user named `*.wav.tmp-XXXXXX`).
    virtual void removeInterruptedSaves(const std::string& directory) = 0;
};

// Plays an in-memory WAV image once, in the background. Never waits, never reports.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // The image is shared, not copied: a long text's audio is held once, however long it plays.
    virtual void playShared(std::shared_ptr<const ByteBuffer> wavImage) = 0;
    void play(ByteBuffer wavImage) { playShared(std::make_shared<const ByteBuffer>(std::move(wavImage))); }
};

}  // namespace tavimar
