// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"
#include "platform/System.h"

#include <functional>
#include <optional>
#include <string>

namespace tavimar {

// Once a tick, loads the watched file into the edit box and speaks it when its last-write
// time differs from the one loaded last: either its local-time text (so a new UTC offset
// counts as a change) or the time itself at full resolution (so a rewrite within the same
// second counts too). Content is never compared. A regular file that cannot be read (no
// permission for a moment, as writers that replace the file can leave it) is not spoken as
// empty: its reason goes to standard error and it is read again at every tick until it can be
// read, while its time stamp stays the same.
class TextFileWatcher {
public:
    // Relative to the current directory, which is the program directory.
    static constexpr const char* kWatchedPath = "./朗读文本.txt";

    TextFileWatcher(FileSystem& files, const Clock& clock, TextBox& editBox,
                    std::function<void()> startSynthesis, std::string path = kWatchedPath);

    void CheckWatchedFile();

    // The text form of a file's last-write time, with the UTC offset in force now; a missing
    // file counts as 1 January of the year 100.
    Text lastWriteTimeText() const;
    // That text as it was when the file was last loaded; empty before the first load.
    const Text& loadedTimeText() const { return m_loadedTimeText; }

private:
    Text timeText(const std::optional<FileTime>& time) const;

    FileSystem& m_files;
    const Clock& m_clock;
    TextBox& m_editBox;
    std::function<void()> m_startSynthesis;
    std::string m_path;
    // The time stamp when the file was last loaded, as text and in full (nullopt: missing, or
    // never loaded).
    Text m_loadedTimeText;
    std::optional<FileTime> m_loadedTime;
    // The errno of the last read, while the file at m_loadedTime could not be read; else 0.
    int m_unreadError = 0;
};

}  // namespace tavimar
