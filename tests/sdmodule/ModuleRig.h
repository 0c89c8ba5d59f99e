// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The module's logic wired as sd_tavimar wires it, with a fake synthesiser and Speech
// Dispatcher's own audio output, driven a line at a time as Speech Dispatcher drives it.

#include "sdmodule/ModuleProtocol.h"
#include "sdmodule/ModuleService.h"
#include "sdmodule/ServerAudioSink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <thread>
#include <string>
#include <vector>

namespace tavimar::sdmodule::test {

// Two chunks of audio per document. A document holding "FAIL" fails after its first chunk;
// one holding "ENDLESS" makes audio until cancelled; one holding "GATE" waits after its first
// chunk until released; one holding "QUIET" starts with 1000 samples of silence, twice.
class FakeSynthesizer : public PieceSynthesizer {
public:
    std::string synthesize(const std::string& params, const std::string& ssml, const AudioChunkHandler& onAudio,
        const Cancelled& cancelled) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_documents.push_back(ssml);
            m_params.push_back(params);
        }
        const std::vector<int16_t> chunk(160, 1000);
        if (ssml.find("QUIET") != std::string::npos) {
            const std::vector<int16_t> silence(1000, 0);
            if (!onAudio(silence) || !onAudio(silence))
                return {};
        }
        for (int i = 0; ssml.find("ENDLESS") != std::string::npos || i < 2; ++i) {
            if (cancelled() || !onAudio(chunk))
                return {};
            if (ssml.find("FAIL") != std::string::npos)
                return "the engine failed";
            if (ssml.find("GATE") != std::string::npos) {
                std::unique_lock lock(m_mutex);
                m_gate.wait(lock, [&] { return m_released || cancelled(); });
            }
            if (i > 0 && ssml.find("ENDLESS") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_gate.notify_all();
    }

    std::vector<std::string> documents() const
    {
        std::lock_guard lock(m_mutex);
        return m_documents;
    }
    std::vector<std::string> params() const
    {
        std::lock_guard lock(m_mutex);
        return m_params;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_released = false;
    std::vector<std::string> m_documents;
    std::vector<std::string> m_params;
};

class ModuleRig {
public:
    ModuleRig()
        : m_writer([this](std::string_view bytes) { return collect(bytes); })
        , m_service(parts(), m_writer)
        , m_protocol(m_service, m_writer)
    {
    }

    // Sends lines joined by line feeds.
    void send(const std::vector<std::string>& lines)
    {
        for (const auto& line : lines)
            m_protocol.handleLine(line);
    }

    // The output lines so far, each audio block as its last line "705 AUDIO".
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // Waits (a generous while, only so a fault cannot hang the tests) until `count` lines
    // equal to `line` have come out.
    bool waitFor(const std::string& line, size_t count = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line)) >= count;
        });
    }

    FakeSynthesizer& synthesizer() { return *m_synthesizer; }
    ModuleService& service() { return m_service; }
    ModuleProtocol& protocol() { return m_protocol; }

private:
    ModuleParts parts()
    {
        ModuleParts p;
        p.startSynthesizer = [this](std::string*) -> std::unique_ptr<PieceSynthesizer> {
            auto synthesizer = std::make_unique<FakeSynthesizer>();
            m_synthesizer = synthesizer.get();
            return synthesizer;
        };
        p.openSink = [](const SettingLines&, ProtocolWriter& writer, std::string*) -> std::unique_ptr<AudioSink> {
            return std::make_unique<ServerAudioSink>(writer, kSampleRate);
        };
        return p;
    }

    bool collect(std::string_view bytes)
    {
        std::lock_guard lock(m_mutex);
        m_pending.append(bytes);
        size_t start = 0;
        for (;;) {
            // Audio data may hold any byte but a raw line feed.
            const size_t end = m_pending.find('\n', start);
            if (end == std::string::npos)
                break;
            const std::string line = m_pending.substr(start, end - start);
            start = end + 1;
            if (line.starts_with("705-"))
                continue;
            m_lines.push_back(line);
        }
        m_pending.erase(0, start);
        m_changed.notify_all();
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;
    std::vector<std::string> m_lines;
    FakeSynthesizer* m_synthesizer = nullptr;
    ProtocolWriter m_writer;
    ModuleService m_service;
    ModuleProtocol m_protocol;
};

} // namespace tavimar::sdmodule::test
