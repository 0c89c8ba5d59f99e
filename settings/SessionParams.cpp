#include "settings/SessionParams.h"

#include <array>
#include <string_view>
#include <vector>

namespace tavimar {

namespace {

constexpr std::array<std::string_view, 3> kEngineCodes = {"intp65", "intp65_en", "vivi21"};

const std::array<std::vector<std::string_view>, 3> kVoiceCodes = {{
    {"xiaoyan", "xiaoyu"},
    {"Catherine", "henry"},
    {"vixm", "vixl", "vixr", "vixyun", "vixk", "vixqiang", "vixying", "vixq", "vixf", "vinn", "vixjia", "vitch",
     "vils", "viterry", "viyping"},
}};

constexpr std::array<std::string_view, 2> kTextTypeCodes = {"text", "ssml"};

template <typename Table>
std::optional<std::string_view> at(const Table& table, int position)
{
    if (position < 0 || static_cast<size_t>(position) >= table.size())
        return std::nullopt;
    return table[static_cast<size_t>(position)];
}

}  // namespace

std::optional<Text> BuildSessionParams(const SettingsPanel& p)
{
    const int engine = p.engineType.selection();
    const auto ent = at(kEngineCodes, engine);
    if (!ent)
        return std::nullopt;
    const auto vcn = at(kVoiceCodes[static_cast<size_t>(engine)], p.voice.selection());
    const auto ttp = at(kTextTypeCodes, p.textType.selection());
    if (!vcn || !ttp)
        return std::nullopt;

    Text aue = p.audioEncoding.itemText(p.audioEncoding.selection());
    if (p.audioEncoding.selection() != 0)
        aue += ";" + p.compressionLevel.itemText(p.compressionLevel.selection());

    Text s = "ssm=1";
    s += ",ent=" + Text(*ent);
    s += ",vcn=" + Text(*vcn);
    s += ",spd=" + p.speed.itemText(p.speed.selection());
    s += ",vol=" + p.volume.itemText(p.volume.selection());
    s += ",ttp=" + Text(*ttp);
    s += ",tte=" + p.textEncoding.itemText(p.textEncoding.selection());
    s += ",bgs=" + p.backgroundSound.itemText(p.backgroundSound.selection());
    s += ",aue=" + aue;
    s += ",auf=" + p.audioFormat.itemText(p.audioFormat.selection());
    return s;
}

}  // namespace tavimar
