// Parameters by the names users type, and the values each type accepts.
#include "tests/support/plugin_fixture.h"
#include "tools/kesfx/cli/command_line.h"
#include "tools/kesfx/plugins/params.h"
#include "tools/kesfx/plugins/plugin_files.h"
#include "tools/kesfx/support/errors.h"

namespace kes::test {
namespace {

// Every parameter of every built plug-in is found by its name in any case,
// without its blanks and tabs or with more of them, and a checkbox also by
// its label.
TEST(KesfxParams, EveryParameterByTheNamesUsersType)
{
    for (const std::string& deliverable : built_plugins()) {
        LoadedPlugin plugin(deliverable);
        ASSERT_EQ(plugin.host->start(), PF_Err_NONE);
        auto params = kesfx::user_params(*plugin.host);
        for (const kesfx::ParamInfo& p : params) {
            std::vector<std::string> spellings;
            std::string upper, bare, spaced;
            for (char c : p.name) {
                upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
                if (c != ' ' && c != '\t') {
                    bare += c;
                    spaced += std::string(" ") + c;
                }
            }
            if (!bare.empty())
                spellings = {p.name, upper, bare, spaced};
            if (p.def.param_type == PF_Param_CHECKBOX && kesfx::fold_name(p.label) != "")
                spellings.push_back(p.label);
            EXPECT_FALSE(spellings.empty()) << deliverable << " parameter " << p.index << " cannot be named";
            for (const std::string& s : spellings)
                EXPECT_EQ(kesfx::find_param(params, s, deliverable).index, p.index) << deliverable << " \"" << s << "\"";
        }
        plugin.host->finish();
    }
}

kesfx::ParamInfo param(int32_t type, PF_ParamValue u, const char* name)
{
    kesfx::ParamInfo p;
    p.index = 2;
    p.def.param_type = type;
    p.def.u = u;
    p.name = name;
    if (type == PF_Param_POPUP)
        p.choices = {"Averige", "Ray Ball", "Bump"};
    return p;
}

TEST(KesfxParams, ValuesEachTypeAcceptsAndRefuses)
{
    PF_ParamValue slider{}, fslider{}, checkbox{}, popup{};
    slider.slider.valid_min = -5;
    slider.slider.valid_max = 255;
    fslider.fslider.valid_min = 0;
    fslider.fslider.valid_max = 100;
    popup.popup.num_choices = 3;
    const kesfx::ParamInfo s = param(PF_Param_SLIDER, slider, "Light"), f = param(PF_Param_FLOAT_SLIDER, fslider, "Length"),
                           c = param(PF_Param_CHECKBOX, checkbox, "Use Fade"), p = param(PF_Param_POPUP, popup, "Method");
    struct Case {
        const kesfx::ParamInfo* param;
        const char* text;
        bool ok;
        int32_t integer;
        double real;
    } cases[] = {
        {&s, "-5", true, -5, 0},      {&s, "255", true, 255, 0},   {&s, "256", false, 0, 0},
        {&s, "-6", false, 0, 0},      {&s, "12.5", false, 0, 0},   {&s, "", false, 0, 0},
        {&s, "9x", false, 0, 0},      {&s, " 9", false, 0, 0},     {&f, "30.5", true, 0, 30.5},
        {&f, "100", true, 0, 100},    {&f, "1e2", true, 0, 100},   {&f, "100.01", false, 0, 0},
        {&f, "-0.5", false, 0, 0},    {&f, "nan", false, 0, 0},    {&f, "inf", false, 0, 0},
        {&c, "on", true, 1, 0},       {&c, "OFF", true, 0, 0},     {&c, "1", true, 1, 0},
        {&c, "0", true, 0, 0},        {&c, "yes", false, 0, 0},    {&p, "Averige", true, 1, 0},
        {&p, "rayball", true, 2, 0},  {&p, "RAY BALL", true, 2, 0}, {&p, "3", true, 3, 0},
        {&p, "0", false, 0, 0},       {&p, "4", false, 0, 0},      {&p, "Average", false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.param->name + "=" + k.text);
        try {
            kesfx::ParamValue v = kesfx::parse_value(*k.param, k.text);
            EXPECT_TRUE(k.ok);
            EXPECT_EQ(v.index, 2);
            EXPECT_EQ(v.integer, k.integer);
            EXPECT_EQ(v.real, k.real);
        } catch (const kesfx::Failure& e) {
            EXPECT_FALSE(k.ok) << e.what();
            EXPECT_EQ(e.exit_code, kesfx::kExitUsage);
            EXPECT_EQ(std::string(e.what()).rfind("\"" + k.param->name + "\" takes ", 0), 0u) << e.what();
        }
    }
}

// Frame rates as a fraction when given as one in whole numbers that fit,
// else the nearest fraction; numerators beyond an int are not cast to one.
TEST(KesfxParams, FrameRates)
{
    struct Case {
        const char* text;
        int num, den; // 0/0: refused
    } cases[] = {
        {"25", 25, 1},        {"30000/1001", 30000, 1001}, {"29.97", 2997, 100}, {"1e20/1e19", 10, 1},
        {"3e9/1e8", 30, 1},   {"60/2", 60, 2},             {"0", 0, 0},          {"-25", 0, 0},
        {"5/0", 0, 0},        {"0/0", 0, 0},               {"", 0, 0},           {"25fps", 0, 0},
        {"1e300/1e-300", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            AVRational r = kesfx::parse_fps(c.text);
            EXPECT_EQ(r.num, c.num);
            EXPECT_EQ(r.den, c.den);
        } catch (const kesfx::Failure& e) {
            EXPECT_EQ(c.den, 0) << e.what();
            EXPECT_EQ(e.exit_code, kesfx::kExitUsage);
        }
    }
}

} // namespace
} // namespace kes::test
