// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavimar {

// Where the program keeps the files a user exchanges with it: the watched text file and the
// saved WAVs. A program directory the user can write (a built or copied one) holds them, as it
// always has; an installed one, which the user cannot write, leaves them to the user's data
// folder.
struct FileLocations {
    static constexpr const char* kWatchedFileName = "朗读文本.txt";

    std::string programDirectory;  // the program file and its speech library; UTF-8, no trailing '/'
    std::string filesDirectory;    // the watched file and the saved WAVs; UTF-8, no trailing '/'

    std::string watchedFile() const;
};

// What the choice depends on, read once from the process's environment.
struct UserFolders {
    std::string xdgDataHome;  // $XDG_DATA_HOME, may be empty
    std::string home;         // $HOME, or the password database's home when HOME is unset
    std::string runtimeDir;   // $XDG_RUNTIME_DIR, may be empty
    std::string tempDir;      // $TMPDIR, or /tmp
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, may be empty: where the user's readings file is

    static UserFolders fromEnvironment();
};

// The user's data folder for this program: $XDG_DATA_HOME/tavimar, or ~/.local/share/tavimar.
// Relative paths do not count (they would depend on the current directory). Empty when neither
// variable gives an absolute path.
std::string userDataFolder(const UserFolders& folders);

// Makes `path` a folder the user can write, creating it and any missing parents with mode 0700.
// An existing folder is used as it is. On failure gives the reason.
std::optional<std::string> makePrivateFolder(const std::string& path);

// Makes `path`, in a folder that other users can write too (such as /tmp), a folder of this
// user's alone: created 0700, or, when it exists, taken only if it is a real folder (not a link)
// owned by this user that no one else may enter. On failure gives the reason.
std::optional<std::string> makeOwnFolderInSharedPlace(const std::string& path);

// Whether the user can create files in `directory` (effective ids; a read-only mount counts as
// not writable).
bool isWritableFolder(const std::string& directory);

// Picks the files directory. The program directory when writable; otherwise the user's data
// folder, else a folder in the runtime directory, else one in the temporary folder, else the
// program directory after all. Each
// fallback is explained by a line added to `notes`, so the caller can say why.
FileLocations chooseFileLocations(const std::string& programDirectory, bool programDirectoryWritable,
                                  const UserFolders& folders, std::vector<std::string>& notes);

}  // namespace tavimar
