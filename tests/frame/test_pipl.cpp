// The PiPL of every built plug-in, against expectations written here by hand
// rather than from the build's declarations.
#include <map>

#include "tests/support/plugin_fixture.h"

namespace kes::test {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_code(Bytes& b, const char* code) // stored little-endian: reversed
{
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(code[i]));
}

void property(Bytes& b, const char* key, Bytes data, uint32_t counted)
{
    put_code(b, "8BIM");
    put_code(b, key);
    put32(b, 0);
    put32(b, counted);
    b.insert(b.end(), data.begin(), data.end());
    while (data.size() % 4) {
        b.push_back(0);
        data.push_back(0);
    }
}

Bytes pascal(const std::string& s)
{
    Bytes d;
    d.push_back(static_cast<uint8_t>(s.size()));
    for (char c : s)
        d.push_back(static_cast<uint8_t>(c));
    while (d.size() % 4)
        d.push_back(0);
    return d;
}

Bytes expected_pipl(const std::string& display, const std::string& match)
{
    Bytes b{1, 0, 0, 0, 0, 0, 11, 0, 0, 0};
    property(b, "kind", {'T', 'K', 'F', 'e'}, 4);
    Bytes name = pascal(display);
    property(b, "name", name, static_cast<uint32_t>(name.size()));
    Bytes catg = pascal("Kestrivale Effect");
    property(b, "catg", catg, static_cast<uint32_t>(catg.size()));
    property(b, "wx86", {'m', 'a', 'i', 'n', 0, 0, 0, 0}, 8);
    property(b, "ePVR", {2, 0, 0, 0}, 4);
    property(b, "eSVR", {12, 0, 0, 0}, 4);
    property(b, "eVER", {0x00, 0x06, 0x08, 0x00}, 4);
    property(b, "eINF", {0, 0}, 2);
    property(b, "eGLO", {0x54, 0x84, 0x00, 0x04}, 4);
    Bytes mna = pascal(match);
    property(b, "eMNA", mna, static_cast<uint32_t>(mna.size()));
    property(b, "aeFL", {0, 0, 0, 0}, 4);
    return b;
}

const std::map<std::string, std::pair<std::string, std::string>> kNames = {
    {"KesVarispeed", {"KES Rerira Divad", "KES Rerira Divad"}},
    {"KesLongShutter", {"Dazor Edurizirud", "Zivad Azovovivod"}},
    {"KesTrails", {"KES Echo", "KES Echo"}},
    {"KesRelief", {"KES Emboss", "KES Emboss"}},
    {"KesGrain", {"KES Vivazi Verar", "KES Vivazi Verar"}},
    {"KesBands", {"KES Strip", "KES Strip"}},
    {"KesLensWarp", {"Vurlo", "Vurlo"}},
    {"KesBlink", {"KES VERA Zuzed", "KES VERA Zuzed"}},
};

// Finds a property's data in a PiPL.
Bytes property_data(const Bytes& pipl, const char* key)
{
    size_t at = 10;
    while (at + 16 <= pipl.size()) {
        uint32_t len = pipl[at + 12] | pipl[at + 13] << 8 | pipl[at + 14] << 16 | uint32_t(pipl[at + 15]) << 24;
        bool match = pipl[at + 4] == key[3] && pipl[at + 5] == key[2] && pipl[at + 6] == key[1] && pipl[at + 7] == key[0];
        if (match)
            return Bytes(pipl.begin() + at + 16, pipl.begin() + at + 16 + len);
        at += 16 + (len + 3) / 4 * 4;
    }
    return {};
}

uint32_t le32(const Bytes& b)
{
    return b.size() < 4 ? 0 : b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

TEST(Pipl, EmbossBytesSpelledOut)
{
    const Bytes expected = {
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00,
        'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'T', 'K', 'F', 'e',
        'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 12, 0, 0, 0,
        10, 'K', 'E', 'S', ' ', 'E', 'm', 'b', 'o', 's', 's', 0,
        'M', 'I', 'B', '8', 'g', 't', 'a', 'c', 0, 0, 0, 0, 20, 0, 0, 0,
        17, 'K', 'e', 's', 't', 'r', 'i', 'v', 'a', 'l', 'e', ' ', 'E', 'f', 'f', 'e', 'c', 't', 0, 0,
        'M', 'I', 'B', '8', '6', '8', 'x', 'w', 0, 0, 0, 0, 8, 0, 0, 0, 'm', 'a', 'i', 'n', 0, 0, 0, 0,
        'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0,
        'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0,
        'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x06, 0x08, 0x00,
        'M', 'I', 'B', '8', 'F', 'N', 'I', 'e', 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        'M', 'I', 'B', '8', 'O', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 0x54, 0x84, 0x00, 0x04,
        'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 12, 0, 0, 0,
        10, 'K', 'E', 'S', ' ', 'E', 'm', 'b', 'o', 's', 's', 0,
        'M', 'I', 'B', '8', 'L', 'F', 'e', 'a', 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
    };
    LoadedPlugin p("KesRelief");
    ASSERT_TRUE(p.library);
    EXPECT_EQ(p.library->pipl(), expected);
}

class EveryPipl : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryPipl, MatchesExpectationAndGlobalSetup)
{
    LoadedPlugin p(GetParam());
    ASSERT_TRUE(p.library);
    const auto& names = kNames.at(GetParam());
    const Bytes& pipl = p.library->pipl();
    EXPECT_EQ(pipl, expected_pipl(names.first, names.second));

    ASSERT_EQ(p.host->global_setup(), PF_Err_NONE);
    EXPECT_EQ(le32(property_data(pipl, "eVER")), p.host->out_data.my_version);
    EXPECT_EQ(le32(property_data(pipl, "eGLO")), p.host->out_data.out_flags);
}

INSTANTIATE_TEST_SUITE_P(Built, EveryPipl, ::testing::ValuesIn(built_plugins()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace kes::test
