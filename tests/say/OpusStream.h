// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ogg/ogg.h>
#include <opus/opus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavimar::say::saytest {

// An Ogg Opus file taken apart with libogg and decoded packet by packet with libopus.
struct OpusStream {
    bool ok = false; // every page whole and in order, the headers where they belong, every packet decodes
    int channels = 0;
    int preSkip = 0;
    int inputRate = 0;
    std::vector<std::string> comments;
    bool endOfStream = false;
    long long lastGranule = -1;
    std::vector<short> samples; // at the input rate, the pre-skip and the end's padding dropped
};

inline OpusStream opusStream(const std::string& bytes)
{
    OpusStream o;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_stream_state stream;
    OpusDecoder* decoder = nullptr;
    bool bad = false;
    long long packets = 0;
    std::vector<short> all;
    ogg_page page;
    int got = 0;
    while ((got = ogg_sync_pageout(&sync, &page)) != 0) {
        if (got < 0 || o.endOfStream) { // a damaged page, or one after the end
            bad = true;
            break;
        }
        if (packets == 0)
            ogg_stream_init(&stream, ogg_page_serialno(&page));
        bad = bad || ogg_stream_pagein(&stream, &page) != 0 || (packets == 0) != (ogg_page_bos(&page) != 0);
        o.endOfStream = ogg_page_eos(&page) != 0;
        o.lastGranule = ogg_page_granulepos(&page);
        ogg_packet packet;
        while (!bad && ogg_stream_packetout(&stream, &packet) == 1) {
            const std::string data(reinterpret_cast<const char*>(packet.packet), static_cast<std::size_t>(packet.bytes));
            if (packets == 0) {
                bad = data.size() < 19 || !data.starts_with("OpusHead") || data[8] != 1;
                if (!bad) {
                    o.channels = static_cast<unsigned char>(data[9]);
                    o.preSkip = static_cast<unsigned char>(data[10]) | static_cast<unsigned char>(data[11]) << 8;
                    for (int i = 3; i >= 0; --i)
                        o.inputRate = o.inputRate << 8 | static_cast<unsigned char>(data[12 + i]);
                    int status = 0;
                    decoder = opus_decoder_create(o.inputRate, o.channels, &status);
                }
            } else if (packets == 1) {
                bad = !data.starts_with("OpusTags");
                std::size_t at = 8;
                const auto u32 = [&] {
                    std::uint32_t v = 0;
                    for (int i = 3; i >= 0 && at + 4 <= data.size(); --i)
                        v = v << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
                    at += 4;
                    return v;
                };
                at += u32(); // the encoder's name
                for (std::uint32_t n = u32(); n > 0 && at < data.size(); --n) {
                    const std::uint32_t length = u32();
                    o.comments.push_back(data.substr(at, length));
                    at += length;
                }
            } else {
                short pcm[5760];
                const int n = opus_decode(decoder, packet.packet, static_cast<opus_int32>(packet.bytes), pcm, 5760, 0);
                bad = n <= 0;
                all.insert(all.end(), pcm, pcm + std::max(n, 0));
            }
            ++packets;
        }
        if (bad)
            break;
    }
    if (decoder)
        opus_decoder_destroy(decoder);
    if (packets > 0)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    // Positions count at 48 kHz.
    const long long scale = o.inputRate > 0 ? 48000 / o.inputRate : 1;
    o.ok = !bad && packets > 2 && o.channels == 1 && o.lastGranule >= o.preSkip
        && static_cast<long long>(all.size()) * scale >= o.lastGranule;
    if (o.ok)
        o.samples.assign(all.begin() + o.preSkip / scale, all.begin() + o.lastGranule / scale);
    return o;
}

} // namespace tavimar::say::saytest
