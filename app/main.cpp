// Program entry: wires the subsystems to the window and runs the message loop.

#include "AudioOutput.h"
#include "DynamicSpeechLibrary.h"
#include "EngineConfig.h"
#include "FileLocations.h"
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
#include <cstring>
#include <unistd.h>

namespace {

// Flushes what is buffered and ends the process without running exit routines or static
// destructors: sounds may still be playing on their own threads.
[[noreturn]] void endProcess(int exitCode)
{
    std::fflush(nullptr);
    ::_exit(exitCode);
}

// Decides where the watched file and the saved WAVs live, saying why when it had to fall back.
tavimar::FileLocations locateFiles()
{
    using namespace tavimar;
    const std::string programDir = programDirectory();
    std::vector<std::string> notes;
    FileLocations where =
        chooseFileLocations(programDir, isWritableFolder(programDir), UserFolders::fromEnvironment(), notes);
    for (const std::string& note : notes)
        std::fprintf(stderr, "tavimar: %s\n", note.c_str());
    return where;
}

bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

void printHelp(const tavimar::FileLocations& where)
{
    std::printf("Usage: tavimar [--help]\n"
                "\n"
                "Reads text aloud. Type or paste text into the window and press 开始合成, or let\n"
                "another program write the text into the watched file; it is spoken whenever the\n"
                "file changes. With 保存语音文件 ticked, every result is also saved as a WAV file.\n"
                "\n"
                "Watched file:  %s\n"
                "Saved speech:  %s/语音<date><time>.wav\n"
                "Program:       %s\n",
                where.watchedFile().c_str(), where.filesDirectory.c_str(), where.programDirectory.c_str());
}

void run(int argc, char** argv)
{
    using namespace tavimar;

    const FileLocations where = locateFiles();
    const std::string& programDir = where.programDirectory;
    // The watcher names its file relative to the current directory.
    if (::chdir(where.filesDirectory.c_str()) != 0)
        std::perror("chdir");

    QApplication app(argc, argv);
    // Lets the desktop match the window to its entry (and so to its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavimar.Tavimar"));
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

    AudioOutput output(player, clock, files, where.filesDirectory, window.statusPanel(), window.caption(), window.saveBox(),
                       window.audioFormatList());
    Synthesizer synthesizer({library, globals, settings, window.editBox(), window.statusPanel(), events, clock, fatal,
                             [&output](ByteBuffer audio) { output.OutputAudio(std::move(audio)); },
                             EngineConfig(ServiceSettings{})});
    TextFileWatcher watcher(files, clock, globals, window.editBox(), [&synthesizer] { synthesizer.StartSynthesis(); });

    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance instance((runtimeDir + QStringLiteral("/LDWB")).toStdString());

    Program program({instance, window.trayIcon(), files, where.filesDirectory, window.clock(), settings, window.windowControl(),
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
    if (asksForHelp(argc, argv)) {
        printHelp(locateFiles());
        return 0;
    }
    run(argc, argv);
    endProcess(0);
}
