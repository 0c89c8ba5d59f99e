// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavimar::say {

// Where a written file goes, chosen by what stands at its name:
// - nothing, or a regular file: a temporary file beside it, renamed over the name once
//   complete, so the name never holds half a file;
// - a character device, a named pipe or a socket: written straight into, never replaced;
// - a symbolic link: followed, and the rules above applied to what it points at (the link
//   stays); a link that points nowhere is an error;
// - a directory: an error.
// "-" is standard output, written straight into.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // discards what was not committed

    // Opens the destination (for the temporary-file case: creates the temporary file), so a
    // place that cannot be written fails before any work. One line in *error otherwise.
    bool open(const std::string& path, std::string* error);

    // Whether the bytes land in a regular file that can be written back into (writeAt).
    bool seekable() const { return m_seekable; }
    std::uint64_t size() const { return m_size; }
    const std::string& path() const { return m_path; }
    // Where the bytes are written under a name of their own while seekable (the temporary
    // file), for a library that opens the file itself.
    const std::string& temporaryPath() const { return m_tempPath; }
    // For messages: the path, or "standard output".
    std::string name() const { return m_path == "-" ? "standard output" : m_path; }

    bool write(const void* data, std::size_t length, std::string* error);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t length, std::string* error);
    bool readAt(std::uint64_t offset, void* data, std::size_t length, std::string* error);

    // Makes the file appear under its name (temporary case) or closes the stream.
    bool commit(std::string* error);
    // Removes the temporary file, if any; a stream is just closed.
    void discard();

private:
    std::string m_path;
    std::string m_finalPath; // where the temporary file is renamed to
    std::string m_tempPath;
    int m_fd = -1;
    bool m_ownFd = true;
    bool m_seekable = false;
    std::uint64_t m_size = 0;
};

// Removes every temporary file an OutputFile holds at the moment, and keeps any other from
// being made or renamed: for the signal thread, right before the process ends.
void removeTemporaryFilesForExit();

} // namespace tavimar::say
