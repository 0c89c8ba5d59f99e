// Program entry: wires the subsystems to the window and runs the message loop.

#include "AudioOutput.h"
#include "DynamicSpeechLibrary.h"
#include "EngineConfig.h"
#include "MainWindow.h"
#include "OptionLists.h"
#include "PosixFileSystem.h"
#include "Program.h"
#include "ProgramGlobals.h"
#include "PulseSoundPlayer.h"
#include "QtEventPump.h"
#include "QtFatalError.h"
#include "SettingsPanel.h"
#include "SingleInstance.h"
#include "Synthesizer.h"
#include "SystemClock.h"
#include "TextFileWatcher.h"

#include <QApplication>
#include <QSessionManager>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

namespace {

// Flushes what is buffered and ends the process without running exit routines or static
// destructors: sounds may still be playing on their own threads.
[[noreturn]] void endProcess(int exitCode)
{
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void run(int argc, char** argv)
{
    using namespace tavimar;

    const std::string programDir = programDirectory();
    if (::chdir(programDir.c_str()) != 0)
        std::perror("chdir");

    QApplication app(argc, argv);
    ProgramGlobals globals;
    QtFatalError fatal;
    PosixFileSystem files;
    SystemClock clock;
    QtEventPump events;
    PulseSoundPlayer player;
    DynamicSpeechLibrary library(programDir, fatal);

    MainWindow window;
    SettingsPanel settings{window.engineTypeList(),      window.voiceList(),          window.speedList(),
                           window.volumeList(),          window.textTypeList(),       window.textEncodingList(),
                           window.backgroundSoundList(), window.audioEncodingList(), window.audioFormatList(),
                           window.compressionLevelList()};

    AudioOutput output(player, clock, files, programDir, window.statusPanel(), window.caption(), window.saveBox(),
                       window.audioFormatList());
    Synthesizer synthesizer({library, globals, settings, window.editBox(), window.statusPanel(), events, clock, fatal,
                             [&output](ByteBuffer audio) { output.OutputAudio(std::move(audio)); },
                             EngineConfig(ServiceSettings{})});
    TextFileWatcher watcher(files, clock, globals, window.editBox(), [&synthesizer] { synthesizer.StartSynthesis(); });

    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance instance((runtimeDir + QStringLiteral("/LDWB")).toStdString());

    Program program({instance, window.trayIcon(), files, programDir, window.clock(), settings, window.windowControl(),
                     synthesizer, window.statusPanel(), [&globals](int code) {
                         globals.ReleaseGlobals();
                         endProcess(code);
                     }});

    window.setHandlers({
        [&] { program.StartUp(); },
        [&] { program.ShutDown(); },
        [&] { synthesizer.StartSynthesis(); },
        [&] { ApplyDefaultSettings(settings); },
        [&] { RebuildVoiceList(settings); },
        [&] { RebuildCompressionLevels(settings); },
        [&] { watcher.CheckWatchedFile(); },
    });
    // The desktop session asking whether it may end: same as a close, but the window stays.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&program](QSessionManager&) { program.ShutDown(); });

    window.create();
    app.exec();

    // Final clean-up, in this order: the globals, the speech library, the marker file.
    globals.ReleaseGlobals();
    library.unload();
    instance.release();
}

}  // namespace

int main(int argc, char** argv)
{
    run(argc, argv);
    endProcess(0);
}
