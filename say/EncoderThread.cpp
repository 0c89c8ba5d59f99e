// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/EncoderThread.h"

namespace tavimar::say {

EncoderThread::EncoderThread(std::unique_ptr<AudioSink> inner) : m_inner(std::move(inner))
{
    m_thread = std::thread([this] { run(); });
}

EncoderThread::~EncoderThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queue.clear();
        m_queued = 0;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EncoderThread::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [&] { return !m_queue.empty() || m_closing; });
        if (m_queue.empty())
            return;
        std::vector<std::uint8_t> chunk = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        std::string error;
        const bool ok = m_failed || m_inner->write(chunk.data(), chunk.size(), &error);
        lock.lock();
        m_queued -= chunk.size();
        if (!ok && !m_failed) {
            m_failed = true;
            m_error = error;
        }
        m_changed.notify_all();
    }
}

bool EncoderThread::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queued < kMaxQueued || m_failed; });
    if (m_failed) {
        *error = m_error;
        return false;
    }
    m_queue.emplace_back(pcm, pcm + bytes);
    m_queued += bytes;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool EncoderThread::finish(std::string* error)
{
    {
        std::unique_lock lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
    }
    m_thread.join();
    if (m_failed) {
        *error = m_error;
        return false;
    }
    return m_inner->finish(error);
}

} // namespace tavimar::say
