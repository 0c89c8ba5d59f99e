// SPDX-License-Identifier: GPL-3.0-or-later
#include "watcher/TextFileWatcher.h"

#include "platform/DateTimeText.h"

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
    if (seen == m_loadedTimeText && time == m_loadedTime)
        return;
    // Taken before reading, so a read that fails is not tried again until the time changes.
    m_loadedTimeText = std::move(seen);
    m_loadedTime = time;

    const ByteBuffer bytes = m_files.readAll(m_path);
    m_editBox.setFileText(textOfFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    m_startSynthesis();
}

}  // namespace tavimar
