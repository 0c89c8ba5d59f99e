// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: wires the subsystems to the window and runs the message loop.

#include "audio/AudioOutput.h"
#include "speech/DynamicSpeechLibrary.h"
#include "speech/EngineConfig.h"
#include "app/FileLocations.h"
#include "app/MainWindow.h"
#include "settings/OptionLists.h"
#include "platform/PosixFileSystem.h"
#include "app/Program.h"
#include "audio/PulseSoundPlayer.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtFatalError.h"
#include "platform/qt/QtStopSignals.h"
#include "settings/SettingsPanel.h"
#include "app/SingleInstance.h"
#include "speech/SynthesisStatusLine.h"
#include "speech/Synthesizer.h"
#include "platform/SystemClock.h"
#include "watcher/TextFileWatcher.h"

#include <QApplication>
#include <QSessionManager>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

// While the window is being made, a failure of Qt's own (no display to connect to, no
// platform at all) ends the program as the fatal error for a window that cannot be created,
// instead of aborting with a core dump.
bool makingWindow = false;
QtMessageHandler qtHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qtHandler)
        qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg && makingWindow)
        tavimar::fatalBeforeWindow("载入启动窗口失败");
}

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

    // A stop signal from here on waits for the event loop and closes the window there.
    QtStopSignals::catchSignals();
    // Large buffers (audio) are mapped from the system and given back the moment they are
    // freed: the audio of a replaced request leaves at once instead of staying with the
    // allocator, whose threshold would otherwise creep up to keep such buffers in its heap.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    const FileLocations where = locateFiles();
    const std::string& programDir = where.programDirectory;
    if (::chdir(where.filesDirectory.c_str()) != 0)
        std::perror("chdir");

    makingWindow = true;
    qtHandler = qInstallMessageHandler(onQtMessage);
    QApplication app(argc, argv);
    // Lets the desktop match the window to its entry (and so to its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavimar.Tavimar"));
    QtFatalError fatal;
    PosixFileSystem files;
    SystemClock clock;
    QtEventPump events;
    PulseSoundPlayer player;
    DynamicSpeechLibrary library(programDir, fatal);

    // The user's readings reach the library through its init text; it notices edits itself.
    ServiceSettings serviceSettings;
    const UserFolders folders = UserFolders::fromEnvironment();
    serviceSettings.readingsFile = UserReadingsFile(folders.xdgConfigHome, folders.home);

    MainWindow window;
    SettingsPanel settings{window.engineTypeList(),      window.voiceList(),          window.speedList(),
                           window.volumeList(),          window.textTypeList(),       window.textEncodingList(),
                           window.backgroundSoundList(), window.audioEncodingList(), window.audioFormatList(),
                           window.compressionLevelList()};

    AudioOutput output(player, clock, files, where.filesDirectory, window.statusPanel(), window.caption(), window.saveBox(),
                       window.audioFormatList());
    SynthesisStatusLine synthesisStatus(window.statusPanel(), fatal);
    Synthesizer synthesizer({library, settings, window.editBox(), events, clock,
                             [&synthesisStatus](SynthesisStatus status) { synthesisStatus.show(status); },
                             [&output](ByteBuffer audio) { output.OutputAudio(std::move(audio)); },
                             EngineConfig(serviceSettings)});
    TextFileWatcher watcher(files, clock, window.editBox(), [&synthesizer] { synthesizer.StartSynthesis(); },
                            where.watchedFile());

    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance instance((runtimeDir + QStringLiteral("/LDWB")).toStdString());

    Program program({instance, window.trayIcon(), files, where.filesDirectory, window.clock(), settings, window.windowControl(),
                     synthesizer, window.statusPanel(), [](int code) { endProcess(code); },
                     where.watchedFile()});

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

    // Stop signals close the window, as its close button does; while the fatal error box is up
    // they press its button, since the program is ending anyway.
    QtStopSignals stopSignals([&window](int) {
        if (!QtFatalError::dismissShownBox())
            window.close();
    });

    window.create();
    makingWindow = false;
    app.exec();

    // Final clean-up, in this order: the speech library, the marker file.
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
