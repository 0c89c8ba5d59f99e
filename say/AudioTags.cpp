// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/AudioTags.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace tavimar::say {

namespace {

TagLib::String utf8String(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

void fill(TagLib::Tag* tag, const AudioTags& tags)
{
    tag->setTitle(utf8String(tags.title));
    tag->setArtist(utf8String(tags.artist));
    tag->setAlbum(utf8String(tags.album));
    tag->setTrack(tags.track > 0 ? static_cast<unsigned>(tags.track) : 0);
}

} // namespace

std::string tagText(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t space = 0;
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v')
            space = 1;
        else if (s.substr(i).starts_with("\u00A0"))
            space = 2;
        else if (s.substr(i).starts_with("\u3000"))
            space = 3;
        if (space) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            i += space;
            continue;
        }
        out += s[i++];
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool writeTags(const std::string& path, AudioFormat format, const AudioTags& tags)
{
    bool saved = true;
    switch (format) {
    case AudioFormat::Wav:
        return true;
    case AudioFormat::Mp3: {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid()) {
            saved = false;
            break;
        }
        // UTF-8 frames, which ID3v2.4 allows; the default would be Latin-1 or UTF-16.
        TagLib::ID3v2::FrameFactory::instance()->setDefaultTextEncoding(TagLib::String::UTF8);
        fill(file.ID3v2Tag(true), tags);
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
        break;
    }
    case AudioFormat::Flac: {
        TagLib::FLAC::File file(path.c_str(), false);
        if (!file.isValid()) {
            saved = false;
            break;
        }
        fill(file.xiphComment(true), tags);
        saved = file.save();
        break;
    }
    case AudioFormat::Vorbis: {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        saved = file.isValid() && (fill(file.tag(), tags), file.save());
        break;
    }
    case AudioFormat::Opus: {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        saved = file.isValid() && (fill(file.tag(), tags), file.save());
        break;
    }
    }
    return saved;
}

} // namespace tavimar::say
