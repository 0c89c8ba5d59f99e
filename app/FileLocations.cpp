// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileLocations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimar {

namespace {

constexpr const char* kFolderName = "tavimar";

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string envOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string FileLocations::watchedFile() const
{
    return (filesDirectory == "/" ? "" : filesDirectory) + "/" + kWatchedFileName;
}

UserFolders UserFolders::fromEnvironment()
{
    UserFolders f{envOrEmpty("XDG_DATA_HOME"), envOrEmpty("HOME"), envOrEmpty("XDG_RUNTIME_DIR"), envOrEmpty("TMPDIR"),
                  envOrEmpty("XDG_CONFIG_HOME")};
    if (!isAbsolute(f.tempDir))
        f.tempDir = "/tmp";
    if (f.home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            f.home = pw->pw_dir;
    }
    return f;
}

std::string userDataFolder(const UserFolders& folders)
{
    if (isAbsolute(folders.xdgDataHome))
        return withoutTrailingSlashes(folders.xdgDataHome) + "/" + kFolderName;
    if (isAbsolute(folders.home)) {
        const std::string home = withoutTrailingSlashes(folders.home);
        return (home == "/" ? "" : home) + "/.local/share/" + kFolderName;
    }
    return {};
}

std::optional<std::string> makePrivateFolder(const std::string& path)
{
    if (!isAbsolute(path))
        return "not an absolute path";
    // Walk down from the root, creating what is missing.
    std::string::size_type pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return part + ": " + std::strerror(errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + ": " + std::strerror(ENOTDIR);
    if (!isWritableFolder(path))
        return path + ": " + std::strerror(EACCES);
    return std::nullopt;
}

bool isWritableFolder(const std::string& directory)
{
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

FileLocations chooseFileLocations(const std::string& programDirectory, bool programDirectoryWritable,
                                  const UserFolders& folders, std::vector<std::string>& notes)
{
    if (programDirectoryWritable)
        return {programDirectory, programDirectory};

    const std::string data = userDataFolder(folders);
    if (data.empty()) {
        notes.push_back("no usable home folder (HOME and XDG_DATA_HOME unset or not absolute)");
    } else if (auto error = makePrivateFolder(data)) {
        notes.push_back("cannot use the data folder: " + *error);
    } else {
        return {programDirectory, data};
    }

    // The runtime folder is private to the user but does not outlive the login.
    if (isAbsolute(folders.runtimeDir)) {
        const std::string runtime = withoutTrailingSlashes(folders.runtimeDir) + "/" + kFolderName;
        if (auto error = makePrivateFolder(runtime)) {
            notes.push_back("cannot use the runtime folder: " + *error);
        } else {
            notes.push_back("keeping the watched file and saved speech in " + runtime + " until logout");
            return {programDirectory, runtime};
        }
    }
    // Last, a folder of our own in the shared temporary folder, which others can write too.
    if (isAbsolute(folders.tempDir)) {
        const std::string temp = withoutTrailingSlashes(folders.tempDir) + "/" + kFolderName + "-" +
                                 std::to_string(::geteuid());
        if (auto error = makeOwnFolderInSharedPlace(temp)) {
            notes.push_back("cannot use the temporary folder: " + *error);
        } else {
            notes.push_back("keeping the watched file and saved speech in " + temp + " for now");
            return {programDirectory, temp};
        }
    }
    notes.push_back("keeping the watched file and saved speech in the program directory, which is not writable");
    return {programDirectory, programDirectory};
}

std::optional<std::string> makeOwnFolderInSharedPlace(const std::string& path)
{
    if (!isAbsolute(path))
        return "not an absolute path";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return path + ": " + std::strerror(errno);
    // Anyone may have made it first, or planted a link there: take it only if it is ours alone.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return path + ": not a private folder of this user";
    return std::nullopt;
}

}  // namespace tavimar
