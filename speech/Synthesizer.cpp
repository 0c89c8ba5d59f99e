#include "speech/Synthesizer.h"

#include "settings/OptionLists.h"
#include "settings/SessionParams.h"
#include "speech/SpeechTexts.h"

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
        d.status.setText(texts::enterText());
        return;
    }
    if (!SettingsComplete(d.settings)) {
        d.status.setText(texts::completeSettings());
        return;
    }
    if (m_collectingDepth > 0) {
        // Never started on top of the running collection: that one returns first.
        ++m_generation;
        m_stopped = false;
        m_requestWaiting = true;
        return;
    }
    m_requestWaiting = false;
    request();
}

void Synthesizer::runWaitingRequest()
{
    m_requestQueued = false;
    if (!m_requestWaiting)
        return;
    m_requestWaiting = false;
    StartSynthesis();
}

void Synthesizer::request()
{
    auto& d = m_deps;
    // From here on this request replaces any that is still collecting.
    const std::uint64_t generation = ++m_generation;

    if (m_finalised) {
        // The library was finalised for a session end that was then cancelled: bring it back.
        if (initialise() != MSC_OK) {
            m_finalised = true;
            d.status.setText(texts::initFailed());
            return;
        }
    }
    if (!d.globals.CurrentSessionId.empty())
        EndSession();

    const auto params = BuildSessionParams(d.settings);
    if (!params) {
        d.fatal.fatal(texts::noParameterCode());
        return;
    }
    int status = 0;
    const char* id = d.library.QTTSSessionBegin(params->c_str(), &status);
    d.globals.CurrentSessionId = id ? Text(id) : Text();
    if (status != MSC_OK || d.globals.CurrentSessionId.empty()) {
        d.status.setText(texts::sessionFailed());
        return;
    }

    // In the encoding the session was told, whatever coding the box's text came in.
    const Text text = bytesForLibrary(d.editBox.heldText(), d.settings.textEncoding.itemText(d.settings.textEncoding.selection()));
    const int put = d.library.QTTSTextPut(d.globals.CurrentSessionId.c_str(), text.c_str(),
                                          static_cast<unsigned int>(text.size()), "");
    if (put != MSC_OK) {
        d.status.setText(texts::sendFailed());
        return;
    }
    d.status.setText(texts::textSent());
    collect(generation);
}

void Synthesizer::collect(std::uint64_t generation)
{
    auto& d = m_deps;
    ++m_collectingDepth;
    m_stopped = false;
    // Runs on every way out, once the collection's audio is gone.
    struct Unwind {
        Synthesizer& self;
        ~Unwind()
        {
            if (--self.m_collectingDepth == 0 && self.m_requestWaiting && !self.m_requestQueued) {
                self.m_requestQueued = true;
                self.m_deps.events.post([s = &self] { s->runWaitingRequest(); });
            }
        }
    } unwind{*this};
    ByteBuffer audio;
    unsigned int length = 0;
    int synthStatus = 0;
    int errorCode = 0;
    // The session id is copied: a nested request replaces the global one.
    const Text session = d.globals.CurrentSessionId;
    std::int64_t lastProgress = d.clock.steadyMilliseconds();
    bool failed = false;

    while (synthStatus != MSC_SYNTH_COMPLETE) {
        const void* chunk = d.library.QTTSAudioGet(session.c_str(), &length, &synthStatus, &errorCode);
        if (errorCode != MSC_OK) {
            failed = true;
            break;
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
            d.status.setText(texts::synthesising());
            d.events.processPendingEvents();
            // A newer request, or the program closing, took over while events ran.
            if (generation != m_generation) {
                if (m_stopped)
                    d.status.setText(texts::synthesisFailed());  // not busy any more
                return;
            }
        } else if (synthStatus != MSC_SYNTH_COMPLETE && d.clock.steadyMilliseconds() - lastProgress >= kCollectTimeoutMs) {
            failed = true;
            break;
        }
    }
    if (failed) {
        d.status.setText(texts::synthesisFailed());
        return;
    }
    d.output(std::move(audio));
}

int Synthesizer::EndSession()
{
    if (m_deps.globals.CurrentSessionId.empty())
        return 0;
    return m_deps.library.QTTSSessionEnd(m_deps.globals.CurrentSessionId.c_str(), texts::normalClose().c_str());
}

void Synthesizer::stopCollection()
{
    ++m_generation;
    m_requestWaiting = false;
    m_stopped = m_collectingDepth > 0;
}

void Synthesizer::finalise()
{
    if (m_finalised)
        return;
    m_deps.library.QTTSFini();
    m_finalised = true;
    // The library's sessions went with it.
    m_deps.globals.CurrentSessionId.clear();
}

}  // namespace tavimar
