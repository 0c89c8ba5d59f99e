// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/Synthesizer.h"

#include "settings/OptionLists.h"
#include "settings/SessionParams.h"
#include "speech/SpeechTexts.h"

#include <exception>
#include <utility>

namespace tavimar {

Synthesizer::Synthesizer(Deps deps) : m_deps(std::move(deps)) {}

int Synthesizer::initialise()
{
    const int result = m_deps.library.QTTSInit(m_deps.engineConfig.c_str());
    m_finalised = false;
    return result;
}

bool Synthesizer::onlySpaces(const Text& text)
{
    // Walk whole characters: a half-width space is one byte, a full-width one the pair A1 A1.
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0x20) {
            ++i;
        } else if (b == 0xA1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA1) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

void Synthesizer::StartSynthesis()
{
    auto& d = m_deps;
    if (onlySpaces(d.editBox.content())) {
        d.report(SynthesisStatus::NoText);
        return;
    }
    if (!SettingsComplete(d.settings)) {
        d.report(SynthesisStatus::IncompleteSettings);
        return;
    }
    handle(SynthesisEvent::Request);
}

SynthesisAction Synthesizer::handle(SynthesisEvent event)
{
    // The state moves first: what the action runs (a whole collection, for Start) may feed
    // events of its own.
    const SynthesisAction action = m_machine.handle(event);
    switch (action) {
    case SynthesisAction::Start:
        start();
        break;
    case SynthesisAction::Queue:
        m_deps.events.post([this] { handle(SynthesisEvent::Takeover); });
        break;
    case SynthesisAction::Rerun:
        StartSynthesis();
        break;
    case SynthesisAction::ReportStopped:
        m_deps.report(SynthesisStatus::Failed);
        break;
    case SynthesisAction::None:
    case SynthesisAction::Poll:
    case SynthesisAction::Output:
        break;  // the collection loop's own
    }
    return action;
}

void Synthesizer::fail(SynthesisStatus status)
{
    m_deps.report(status);
    handle(SynthesisEvent::Error);
}

void Synthesizer::start()
{
    auto& d = m_deps;
    if (m_finalised) {
        // The library was finalised for a session end that was then cancelled: bring it back.
        if (initialise() != MSC_OK) {
            m_finalised = true;
            fail(SynthesisStatus::InitFailed);
            return;
        }
    }
    if (!m_sessionId.empty())
        EndSession();

    const auto params = BuildSessionParams(d.settings);
    if (!params) {
        fail(SynthesisStatus::NoParameterCode);
        return;
    }
    int status = 0;
    const char* id = d.library.QTTSSessionBegin(params->c_str(), &status);
    m_sessionId = id ? Text(id) : Text();
    if (status != MSC_OK || m_sessionId.empty()) {
        fail(SynthesisStatus::SessionFailed);
        return;
    }

    // In the encoding the session was told, whatever coding the box's text came in.
    const Text text = bytesForLibrary(d.editBox.heldText(), d.settings.textEncoding.itemText(d.settings.textEncoding.selection()));
    const int put = d.library.QTTSTextPut(m_sessionId.c_str(), text.c_str(), static_cast<unsigned int>(text.size()), "");
    if (put != MSC_OK) {
        fail(SynthesisStatus::SendFailed);
        return;
    }
    d.report(SynthesisStatus::TextSent);
    collect(text.size());
}

void Synthesizer::collect(std::size_t textBytes)
{
    auto& d = m_deps;
    ByteBuffer audio;
    // Room for all the audio the text is likely to give, and for a WAV header in front of it,
    // taken before it comes: a buffer that grows by copying holds its audio twice for a moment
    // (and a header added to a full one, three times), while room reserved costs only address
    // space until it is written. A text that gives more grows the buffer as before.
    constexpr std::size_t kAudioBytesPerTextByte = 16 * 1024;
    constexpr std::size_t kHeaderRoom = 64;
    const std::size_t expected =
        textBytes < d.maxAudioBytes / kAudioBytesPerTextByte ? textBytes * kAudioBytesPerTextByte : d.maxAudioBytes;
    try {
        audio.reserve(expected + kHeaderRoom);
    } catch (const std::exception&) {
        // No address space for it: grow as the audio comes.
    }
    unsigned int length = 0;
    int synthStatus = 0;
    int errorCode = 0;
    // A copy: shutdown may end the session while events run.
    const Text session = m_sessionId;
    std::int64_t lastProgress = d.clock.steadyMilliseconds();

    do {
        const void* chunk = d.library.QTTSAudioGet(session.c_str(), &length, &synthStatus, &errorCode);
        if (errorCode != MSC_OK) {
            fail(SynthesisStatus::Failed);
            return;
        }
        if (chunk && length != 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(chunk);
            if (length > d.maxAudioBytes - audio.size()) {
                // Keep what fits, whole samples only, and speak that much of the text.
                const std::size_t room = (d.maxAudioBytes - audio.size()) & ~std::size_t{1};
                audio.insert(audio.end(), bytes, bytes + room);
                break;
            }
            audio.insert(audio.end(), bytes, bytes + length);
            lastProgress = d.clock.steadyMilliseconds();
            d.report(SynthesisStatus::Synthesising);
            d.events.processPendingEvents();
            // A newer request, or the program closing, may have taken over while events ran.
            if (handle(SynthesisEvent::Chunk) != SynthesisAction::Poll)
                return;
        } else if (synthStatus != MSC_SYNTH_COMPLETE && d.clock.steadyMilliseconds() - lastProgress >= kCollectTimeoutMs) {
            fail(SynthesisStatus::Failed);
            return;
        }
    } while (synthStatus != MSC_SYNTH_COMPLETE);

    if (handle(SynthesisEvent::Done) == SynthesisAction::Output)
        d.output(std::move(audio));
}

int Synthesizer::EndSession()
{
    if (m_sessionId.empty())
        return 0;
    return m_deps.library.QTTSSessionEnd(m_sessionId.c_str(), texts::normalClose().c_str());
}

void Synthesizer::stopCollection()
{
    handle(SynthesisEvent::Close);
}

void Synthesizer::finalise()
{
    if (m_finalised)
        return;
    m_deps.library.QTTSFini();
    m_finalised = true;
    // The library's sessions went with it.
    m_sessionId.clear();
}

}  // namespace tavimar
