// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Gbk.h"
#include "speech/SpeechLibrary.h"
#include "platform/Text.h"
#include "libmsc/msc.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tavimar::test {

// A scripted speech library that records every call with its arguments.
class FakeSpeechLibrary : public SpeechLibrary {
public:
    struct Poll {
        std::string audio;  // empty: no chunk this time
        int status = MSC_SYNTH_IN_PROGRESS;
        int error = MSC_OK;
    };

    std::vector<std::string> calls;  // e.g. "QTTSSessionBegin(ssm=1,...)"
    int initResult = MSC_OK;
    int beginStatus = MSC_OK;
    bool beginGivesId = true;
    int putResult = MSC_OK;
    int endResult = MSC_OK;
    std::deque<Poll> polls;          // handed out in order; afterwards `whenEmpty`
    Poll whenEmpty{"", MSC_SYNTH_IN_PROGRESS, MSC_OK};
    std::function<void(int pollNumber)> onPoll;  // runs inside each QTTSAudioGet
    int sessionsBegun = 0;
    std::string lastText;            // bytes of the last QTTSTextPut

    int QTTSInit(const char* config) override
    {
        calls.push_back(std::string("QTTSInit(") + config + ")");
        return initResult;
    }
    const char* QTTSSessionBegin(const char* params, int* status) override
    {
        calls.push_back(std::string("QTTSSessionBegin(") + params + ")");
        *status = beginStatus;
        if (!beginGivesId)
            return nullptr;
        m_id = "sid" + std::to_string(++sessionsBegun);
        return m_id.c_str();
    }
    int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* params) override
    {
        lastText.assign(text, length);
        calls.push_back(std::string("QTTSTextPut(") + sessionId + "," + std::to_string(length) + "," + params + ")");
        return putResult;
    }
    const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode) override
    {
        calls.push_back(std::string("QTTSAudioGet(") + sessionId + ")");
        ++m_pollCount;
        if (onPoll)
            onPoll(m_pollCount);
        Poll p = whenEmpty;
        if (!polls.empty()) {
            p = polls.front();
            polls.pop_front();
        }
        m_chunk = p.audio;
        *length = static_cast<unsigned int>(m_chunk.size());
        *synthStatus = p.status;
        *errorCode = p.error;
        return m_chunk.empty() ? nullptr : m_chunk.data();
    }
    int QTTSSessionEnd(const char* sessionId, const char* hint) override
    {
        calls.push_back(std::string("QTTSSessionEnd(") + sessionId + "," + hint + ")");
        return endResult;
    }
    int QTTSFini() override
    {
        calls.push_back("QTTSFini()");
        return MSC_OK;
    }

    // The calls as readable text (hints and parameters are GBK).
    std::vector<std::string> callsUtf8() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(utf8FromGbkLossy(c));
        return out;
    }

    // Calls whose text starts with `prefix`.
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::string m_id;
    std::string m_chunk;
    int m_pollCount = 0;
};

}  // namespace tavimar::test
