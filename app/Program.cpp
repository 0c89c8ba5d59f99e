// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include "app/FileLocations.h"
#include "platform/Gbk.h"
#include "settings/OptionLists.h"
#include "speech/SpeechTexts.h"

#include <utility>

namespace tavimar {

Program::Program(Deps deps) : m_deps(std::move(deps)) {}

void Program::StartUp()
{
    auto& d = m_deps;
    if (!d.instance.ClaimSingleInstance()) {
        d.endProgram(0);
        return;
    }
    d.tray.add("Tavimar");
    // Only this copy saves here: what a killed one was writing is of no use to anyone.
    d.files.removeInterruptedSaves(d.filesDirectory);
    // Emptied only when not empty already, so an empty file keeps its time stamp. Emptied where
    // it stands: a writer that holds it open keeps writing into the file that is watched.
    if (d.files.fileSize(d.watchedFile) != 0)
        d.files.emptyInPlace(d.watchedFile);
    d.clock.setPeriod(kTimerPeriodMs);
    FillOptionLists(d.settings);
    d.window.show();
    const int result = d.synthesizer.initialise();
    d.status.setText(result == 0 ? texts::connected() : texts::initFailed());
}

void Program::ShutDown()
{
    auto& d = m_deps;
    // A collection running underneath must not touch the library once it is finalised.
    d.synthesizer.stopCollection();
    if (d.synthesizer.EndSession() == 0)
        d.synthesizer.finalise();
}

}  // namespace tavimar
