// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"
#include "settings/SettingsPanel.h"
#include "app/SingleInstance.h"
#include "platform/System.h"
#include "speech/Synthesizer.h"
#include "watcher/TextFileWatcher.h"

#include <functional>
#include <string>

namespace tavimar {

// Start-up and shutdown: the handlers of the main window's created and close-query events.
class Program {
public:
    static constexpr int kTimerPeriodMs = 1000;

    struct Deps {
        InstanceGuard& instance;
        TrayIcon& tray;
        FileSystem& files;
        std::string filesDirectory;  // holds the watched file (FileLocations); UTF-8, no trailing '/'
        Timer& clock;
        SettingsPanel& settings;
        Window& window;
        Synthesizer& synthesizer;
        TextLine& status;
        // Ends the process at once with this exit code (a second copy giving way).
        std::function<void(int exitCode)> endProgram;
        // The watched file, as the watcher reads it.
        std::string watchedFile = TextFileWatcher::kWatchedPath;
    };

    explicit Program(Deps deps);

    void StartUp();
    void ShutDown();

private:
    Deps m_deps;
};

}  // namespace tavimar
