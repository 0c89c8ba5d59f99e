// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SynthesisStatusLine.h"

#include "speech/SpeechTexts.h"

namespace tavimar {

SynthesisStatusLine::SynthesisStatusLine(TextLine& line, FatalError& fatal) : m_line(line), m_fatal(fatal) {}

void SynthesisStatusLine::show(SynthesisStatus status)
{
    switch (status) {
    case SynthesisStatus::NoText:
        m_line.setText(texts::enterText());
        return;
    case SynthesisStatus::IncompleteSettings:
        m_line.setText(texts::completeSettings());
        return;
    case SynthesisStatus::InitFailed:
        m_line.setText(texts::initFailed());
        return;
    case SynthesisStatus::SessionFailed:
        m_line.setText(texts::sessionFailed());
        return;
    case SynthesisStatus::SendFailed:
        m_line.setText(texts::sendFailed());
        return;
    case SynthesisStatus::TextSent:
        m_line.setText(texts::textSent());
        return;
    case SynthesisStatus::Synthesising:
        m_line.setText(texts::synthesising());
        return;
    case SynthesisStatus::Failed:
        m_line.setText(texts::synthesisFailed());
        return;
    case SynthesisStatus::NoParameterCode:
        m_fatal.fatal(texts::noParameterCode());
        return;
    }
}

}  // namespace tavimar
