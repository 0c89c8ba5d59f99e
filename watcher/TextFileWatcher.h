#pragma once

#include "platform/Controls.h"
#include "platform/ProgramGlobals.h"
#include "platform/System.h"

#include <functional>
#include <optional>
#include <string>

namespace tavimar {

// Once a tick, loads the watched file into the edit box and speaks it when its last-write
// time differs from the one loaded last: either its local-time text (so a new UTC offset
// counts as a change) or the time itself at full resolution (so a rewrite within the same
// second counts too). Content is never compared.
class TextFileWatcher {
public:
    // Relative to the current directory, which is the program directory.
    static constexpr const char* kWatchedPath = "./朗读文本.txt";

    TextFileWatcher(FileSystem& files, const Clock& clock, ProgramGlobals& globals, TextBox& editBox,
                    std::function<void()> startSynthesis, std::string path = kWatchedPath);

    void CheckWatchedFile();

    // The text form of a file's last-write time, with the UTC offset in force now; a missing
    // file counts as 1 January of the year 100.
    Text lastWriteTimeText() const;

private:
    Text timeText(const std::optional<FileTime>& time) const;

    FileSystem& m_files;
    const Clock& m_clock;
    ProgramGlobals& m_globals;
    TextBox& m_editBox;
    std::function<void()> m_startSynthesis;
    std::string m_path;
    // The full time stamp when the file was last loaded (nullopt: missing, or never loaded).
    std::optional<FileTime> m_loadedTime;
};

}  // namespace tavimar
