// SPDX-License-Identifier: GPL-3.0-or-later
#include "watcher/TextFileWatcher.h"

#include "platform/DateTimeText.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace tavimar {

TextFileWatcher::TextFileWatcher(FileSystem& files, const Clock& clock, TextBox& editBox,
                                 std::function<void()> startSynthesis, std::string path)
    : m_files(files), m_clock(clock), m_editBox(editBox),
      m_startSynthesis(std::move(startSynthesis)), m_path(std::move(path))
{
}

Text TextFileWatcher::timeText(const std::optional<FileTime>& time) const
{
    if (!time)
        return DateTimeText(LocalDateTime{100, 1, 1, 0, 0, 0});
    return DateTimeText(toLocal(time->seconds, m_clock.utcOffsetNow()));
}

Text TextFileWatcher::lastWriteTimeText() const
{
    return timeText(m_files.lastWriteTime(m_path));
}

void TextFileWatcher::CheckWatchedFile()
{
    const auto time = m_files.lastWriteTime(m_path);
    Text seen = timeText(time);
    const bool changed = !(seen == m_loadedTimeText && time == m_loadedTime);
    if (!changed && m_unreadError == 0)
        return;
    m_loadedTimeText = std::move(seen);
    m_loadedTime = time;

    ByteBuffer bytes;
    if (const int error = m_files.readWhole(m_path, bytes); error != 0) {
        // Nothing is spoken, nothing shown: its text is still to come. Read again at every
        // tick until it can be read or its time stamp changes; said once per time stamp and reason.
        if (changed || error != m_unreadError) {
            std::fprintf(stderr, "tavimar: cannot read the watched file %s: %s; trying again every second\n",
                         m_path.c_str(), std::strerror(error));
            std::fflush(stderr);
        }
        m_unreadError = error;
        return;
    }
    m_unreadError = 0;
    m_editBox.setFileText(textOfFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // The file's bytes are not needed any more: a long text is not held twice while it is spoken.
    bytes = ByteBuffer();
    m_startSynthesis();
}

}  // namespace tavimar
