#include "TextFileWatcher.h"

#include "DateTimeText.h"

#include <algorithm>
#include <utility>

namespace tavimar {

TextFileWatcher::TextFileWatcher(FileSystem& files, const Clock& clock, ProgramGlobals& globals, TextBox& editBox,
                                 std::function<void()> startSynthesis)
    : m_files(files), m_clock(clock), m_globals(globals), m_editBox(editBox),
      m_startSynthesis(std::move(startSynthesis))
{
}

Text TextFileWatcher::lastWriteTimeText() const
{
    const auto mtime = m_files.lastWriteTime(kWatchedPath);
    if (!mtime)
        return DateTimeText(LocalDateTime{100, 1, 1, 0, 0, 0});
    return DateTimeText(toLocal(*mtime, m_clock.utcOffsetNow()));
}

void TextFileWatcher::CheckWatchedFile()
{
    m_globals.LastSeenTime = lastWriteTimeText();
    if (m_globals.LastSeenTime == m_globals.LastLoadedTime)
        return;
    // Taken before reading, so a read that fails is not tried again until the time changes.
    m_globals.LastLoadedTime = m_globals.LastSeenTime;

    const ByteBuffer bytes = m_files.readAll(kWatchedPath);
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    m_editBox.setContent(Text(bytes.begin(), end));
    m_startSynthesis();
}

}  // namespace tavimar
