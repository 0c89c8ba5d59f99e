// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ReadingData.h"

#include "frontend/Utf8.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimar::frontend {

namespace {

uint32_t readU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

double readF64(const unsigned char* p)
{
    const uint64_t bits = readU32(p) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float readF32(const unsigned char* p)
{
    const uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void readPairs(std::string_view value, std::vector<ReadingData::Reading>& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(value.data());
    for (size_t i = 0; i + 8 <= value.size(); i += 8)
        out.push_back({readU16(p + i), readF32(p + i + 4)});
}

constexpr char kMagic[] = "TVZHDAT1";
// The first line of the VERS section; raised with the generator's SCHEMA (make_zh_data.py).
constexpr std::string_view kSchemaLine = "schema 3";

} // namespace

uint32_t fnv1a(std::string_view bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x01000193u;
    }
    return h;
}

bool HashTable::attach(const unsigned char* base, size_t size)
{
    if (size < 8)
        return false;
    const uint32_t buckets = readU32(base);
    const uint32_t entries = readU32(base + 4);
    if (buckets == 0 || (buckets & (buckets - 1)) != 0 || entries >= buckets)
        return false;
    const size_t fixed = 8 + size_t { buckets } * 4 + size_t { entries } * 16;
    if (fixed > size)
        return false;
    m_base = base;
    m_size = size;
    m_buckets = buckets;
    m_entries = entries;
    m_blob = base + fixed;
    m_blobSize = size - fixed;
    return true;
}

std::optional<std::string_view> HashTable::find(std::string_view key) const
{
    if (!m_base)
        return std::nullopt;
    const uint32_t mask = m_buckets - 1;
    uint32_t h = fnv1a(key) & mask;
    for (uint32_t probes = 0; probes < m_buckets; ++probes, h = (h + 1) & mask) {
        const uint32_t slot = readU32(m_base + 8 + size_t { h } * 4);
        if (slot == 0)
            return std::nullopt;
        if (slot > m_entries)
            return std::nullopt;
        const unsigned char* e = m_base + 8 + size_t { m_buckets } * 4 + size_t { slot - 1 } * 16;
        const size_t keyOff = readU32(e), keyLen = readU32(e + 4);
        const size_t valOff = readU32(e + 8), valLen = readU32(e + 12);
        if (keyOff > m_blobSize || keyLen > m_blobSize - keyOff || valOff > m_blobSize
            || valLen > m_blobSize - valOff)
            return std::nullopt;
        if (keyLen == key.size() && std::memcmp(m_blob + keyOff, key.data(), keyLen) == 0)
            return std::string_view(reinterpret_cast<const char*>(m_blob + valOff), valLen);
    }
    return std::nullopt;
}

ReadingData::~ReadingData()
{
    if (m_map)
        munmap(m_map, m_mapSize);
}

bool ReadingData::open(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st { };
    if (fstat(fd, &st) != 0 || st.st_size < 16) {
        ::close(fd);
        return fail("too short or unreadable");
    }
    m_mapSize = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, m_mapSize, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return fail(std::strerror(errno));
    m_map = map;
    const auto* base = static_cast<const unsigned char*>(map);
    if (std::memcmp(base, kMagic, 8) != 0)
        return fail("not a reading data file");
    const uint32_t count = readU32(base + 8);
    if (count > 64 || 12 + size_t { count } * 12 > m_mapSize)
        return fail("damaged section table");
    bool meta = false, syls = false, words = false, chars = false, t2s = false, model = false;
    bool pairs = false, version = false, curated = false;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* s = base + 12 + size_t { i } * 12;
        const std::string_view tag(reinterpret_cast<const char*>(s), 4);
        const size_t off = readU32(s + 4), len = readU32(s + 8);
        if (off > m_mapSize || len > m_mapSize - off)
            return fail("section out of bounds");
        const unsigned char* p = base + off;
        if (tag == "VERS") {
            m_versions.assign(reinterpret_cast<const char*>(p), len);
            const std::string_view first = std::string_view(m_versions).substr(0, m_versions.find('\n'));
            if (first != kSchemaLine)
                return fail("reading data of another schema (" + std::string(first) + "; this program reads "
                    + std::string(kSchemaLine) + "): rebuild it");
            version = true;
        } else if (tag == "META" && len >= 12) {
            m_logTotal = readF64(p);
            m_maxWordLength = readU32(p + 8);
            if (m_maxWordLength == 0 || m_maxWordLength > 64)
                m_maxWordLength = 16;
            meta = true;
        } else if (tag == "SYLS") {
            const std::string_view all(reinterpret_cast<const char*>(p), len);
            size_t start = 0;
            while (start <= all.size()) {
                const size_t end = std::min(all.find('\n', start), all.size());
                m_syllables.emplace_back(all.substr(start, end - start));
                start = end + 1;
            }
            syls = !m_syllables.empty() && m_syllables.size() < 0xFFFF;
        } else if (tag == "WORD") {
            words = m_words.attach(p, len);
        } else if (tag == "CHAR") {
            chars = m_chars.attach(p, len);
        } else if (tag == "T2S ") {
            t2s = m_t2s.attach(p, len);
        } else if (tag == "MODL") {
            model = m_model.attach(p, len);
        } else if (tag == "BIGR") {
            pairs = m_pairs.attach(p, len);
        } else if (tag == "CURL") {
            curated = m_curated.attach(p, len);
        }
    }
    if (!(version && meta && syls && words && chars && t2s && model && pairs && curated))
        return fail("missing or damaged sections");
    return true;
}

const std::string& ReadingData::syllable(uint16_t id) const
{
    static const std::string none;
    return id < m_syllables.size() ? m_syllables[id] : none;
}

std::optional<ReadingData::Word> ReadingData::word(std::string_view utf8) const
{
    const auto v = m_words.find(utf8);
    if (!v || v->size() < 4)
        return std::nullopt;
    Word w;
    w.frequency = readU32(reinterpret_cast<const unsigned char*>(v->data()));
    w.reading = v->substr(4);
    return w;
}

uint16_t ReadingData::readingAt(std::string_view packed, size_t index)
{
    if (index * 2 + 2 > packed.size())
        return 0xFFFF;
    return readU16(reinterpret_cast<const unsigned char*>(packed.data()) + index * 2);
}

void ReadingData::charReadings(std::string_view utf8, std::vector<Reading>& out) const
{
    out.clear();
    if (const auto v = m_chars.find(utf8))
        readPairs(*v, out);
    std::erase_if(out, [this](const Reading& r) { return r.syllable >= m_syllables.size(); });
}

char32_t ReadingData::simplified(char32_t c) const
{
    std::string key;
    appendUtf8(key, c);
    const auto v = m_t2s.find(key);
    if (!v)
        return 0;
    const std::u32string s = decodeUtf8(*v);
    return s.size() == 1 ? s[0] : 0;
}

bool ReadingData::modelWeights(std::string_view key, std::vector<Reading>& out) const
{
    out.clear();
    const auto v = m_model.find(key);
    if (!v)
        return false;
    readPairs(*v, out);
    return true;
}

std::optional<float> ReadingData::sharedWeight(std::string_view key) const
{
    const auto v = m_model.find(key);
    if (!v || v->size() != 4)
        return std::nullopt;
    return readF32(reinterpret_cast<const unsigned char*>(v->data()));
}

std::optional<std::string> ReadingData::curatedLine(std::string_view utf8) const
{
    const auto v = m_curated.find(utf8);
    if (!v)
        return std::nullopt;
    return std::string(*v);
}

std::optional<uint16_t> ReadingData::pairReading(std::string_view key) const
{
    const auto v = m_pairs.find(key);
    if (!v || v->size() != 2)
        return std::nullopt;
    const uint16_t id = readU16(reinterpret_cast<const unsigned char*>(v->data()));
    if (id >= m_syllables.size())
        return std::nullopt;
    return id;
}

} // namespace tavimar::frontend
