// A module's parameters as frei0r hosts see them: names, types and defaults
// from the plug-in's own declaration, values mapped onto its valid ranges,
// and what hosts may hand over that means nothing.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "host/param_list.h"
#include "resources/declarations.h"
#include "tools/frei0r/declaration.h"
#include "tests/frei0r/frei0r_support.h"
#include "tests/support/plugin_fixture.h"

namespace kes::test {
namespace {

struct DeclaredParam {
    const char* name;
    int type;
    Frei0rValue default_value;
};

struct DeclaredModule {
    const char* module;
    const char* title;
    std::vector<DeclaredParam> params;
};

const std::vector<DeclaredModule>& declared_modules()
{
    static const std::vector<DeclaredModule> modules = {
        {"kesrelief", "Kestrivale Emboss",
         {{"Method", F0R_PARAM_STRING, std::string("Emboss")},
          {"Light", F0R_PARAM_DOUBLE, 100 / 255.0},
          {"Ambient", F0R_PARAM_DOUBLE, 100 / 255.0},
          {"Sensitivity", F0R_PARAM_DOUBLE, 100 / 255.0}}},
        {"kesbands", "Kestrivale Strip",
         {{"Size", F0R_PARAM_DOUBLE, 100 / 255.0},
          {"Space", F0R_PARAM_DOUBLE, 100 / 255.0},
          {"Offset", F0R_PARAM_DOUBLE, 100 / 255.0}}},
        {"kesgrain", "Kestrivale Vivazi Verar", {{"Amound", F0R_PARAM_DOUBLE, 0.05}}},
        // The checkbox's name is one blank: hosts see its label.
        {"keslenswarp", "Kestrivale Daro Ded",
         {{"Amound", F0R_PARAM_DOUBLE, 0.4}, {"Animate", F0R_PARAM_BOOL, 0.0}}},
    };
    return modules;
}

double get_double(const Frei0rModule& m, f0r_instance_t inst, int index)
{
    double v = -1;
    m.get_param_value(inst, &v, index);
    return v;
}

std::string get_text(const Frei0rModule& m, f0r_instance_t inst, int index)
{
    const char* text = nullptr;
    m.get_param_value(inst, &text, index);
    return text ? text : "(null)";
}

TEST(Frei0rParams, DeclaredByThePlugin)
{
    for (const DeclaredModule& d : declared_modules()) {
        SCOPED_TRACE(d.module);
        const Frei0rModule* m = load_module(d.module);
        ASSERT_TRUE(m);
        f0r_plugin_info_t info{};
        m->get_plugin_info(&info);
        EXPECT_STREQ(info.name, d.title);
        EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
        EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
        EXPECT_EQ(info.major_version, 1);
        EXPECT_EQ(info.minor_version, 0);
        ASSERT_EQ(info.num_params, static_cast<int>(d.params.size()));

        // The plug-in's own list, through our host, in the same order.
        LoadedPlugin plugin(deliverable_of(d.module));
        ASSERT_TRUE(plugin.host);
        ASSERT_EQ(plugin.host->start(), PF_Err_NONE);
        std::vector<ParamInfo> declared = user_params(*plugin.host);
        ASSERT_EQ(declared.size(), d.params.size());

        f0r_instance_t inst = m->construct(8, 8);
        ASSERT_TRUE(inst);
        for (int i = 0; i < info.num_params; ++i) {
            SCOPED_TRACE(d.params[i].name);
            f0r_param_info_t p{};
            m->get_param_info(&p, i);
            EXPECT_STREQ(p.name, d.params[i].name);
            EXPECT_EQ(std::string(p.name), shown_name(declared[i]));
            EXPECT_EQ(p.type, d.params[i].type);
            ASSERT_TRUE(p.explanation);
            EXPECT_NE(strstr(p.explanation, "default"), nullptr) << p.explanation;
            if (p.type == F0R_PARAM_STRING)
                EXPECT_EQ(get_text(*m, inst, i), std::get<std::string>(d.params[i].default_value));
            else
                EXPECT_DOUBLE_EQ(get_double(*m, inst, i), std::get<double>(d.params[i].default_value));
        }
        m->destruct(inst);
    }
}

// A module lets its instances render at once exactly when its deliverable
// is declared order-free (else its renders take turns under one lock), and
// its explanation says which.
TEST(Frei0rParams, OrderFreeAsItsDeliverableIsDeclared)
{
    for (const DeclaredModule& d : declared_modules()) {
        SCOPED_TRACE(d.module);
        const Frei0rModule* m = load_module(d.module);
        ASSERT_TRUE(m);
        const KesDeclaration* declared = kes_declaration_of(deliverable_of(d.module).c_str());
        ASSERT_TRUE(declared);
        f0r_plugin_info_t info{};
        m->get_plugin_info(&info);
        ASSERT_TRUE(info.explanation);
        const std::string text = info.explanation;
        const std::string note = declared->order_free ? kes_frei0r::kOrderFreeNote : kes_frei0r::kOneAtATimeNote;
        EXPECT_TRUE(text.size() >= note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0)
            << text << "\n(" << d.module << " is " << (declared->order_free ? "" : "not ") << "declared order-free)";
    }
}

TEST(Frei0rParams, SlidersMapZeroToOneOntoTheValidRange)
{
    // Integer sliders take the nearest value, halves up; outside 0 to 1 is
    // clamped; NaN changes nothing. Read back: the value's place on 0 to 1.
    struct Case {
        const char* module;
        int index;
        double given;
        double read_back;
    } cases[] = {
        {"kesgrain", 0, 0.04, 0.04},       // "Amound" 4 of 0..100
        {"kesgrain", 0, 0.045, 0.05},      // 4.5: halves up
        {"kesgrain", 0, 0.145, 0.15},      // 14.5, though 0.145 * 100 is a hair below in binary
        {"kesgrain", 0, 0.1449, 0.14},
        {"kesgrain", 0, 1.0, 1.0},
        {"kesgrain", 0, 7.5, 1.0},
        {"kesgrain", 0, -0.2, 0.0},
        {"kesgrain", 0, NAN, 0.05},        // the default stays
        {"kesgrain", 0, INFINITY, 1.0},
        {"kesrelief", 1, 0.7, 179 / 255.0}, // "Light" 178.5 -> 179
        {"kesrelief", 3, 0.1, 26 / 255.0},  // "Sensitivity" 25.5 -> 26
        {"kesbands", 2, 0.5, 128 / 255.0},  // "Offset" 127.5 -> 128
        {"keslenswarp", 0, 0.45, 0.5},      // "Amound" 4.5 -> 5 of 0..10
        {"keslenswarp", 0, 0.449, 0.4},
        {"keslenswarp", 1, 0.5, 1.0},       // "Animate": 0.5 and above is on
        {"keslenswarp", 1, 0.4999, 0.0},
        {"keslenswarp", 1, NAN, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " #" + std::to_string(c.index) + " = " + std::to_string(c.given));
        const Frei0rModule* m = load_module(c.module);
        ASSERT_TRUE(m);
        f0r_instance_t inst = m->construct(4, 4);
        ASSERT_TRUE(inst);
        set_value(*m, inst, {c.index, c.given});
        EXPECT_DOUBLE_EQ(get_double(*m, inst, c.index), c.read_back);
        m->destruct(inst);
    }
}

TEST(Frei0rParams, PopupsTakeAnEntrysTextOrNumber)
{
    const Frei0rModule* m = load_module("kesrelief");
    ASSERT_TRUE(m);
    struct Case {
        const char* given;
        const char* read_back;
    } cases[] = {
        {"Bump", "Bump"}, {"rayball", "RayBall"}, {"3", "Bump"}, {"1", "Emboss"},
        // Nothing it names: the value stays.
        {"Nope", "Emboss"}, {"", "Emboss"}, {"0", "Emboss"}, {"4", "Emboss"}, {"2x", "Emboss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        f0r_instance_t inst = m->construct(4, 4);
        ASSERT_TRUE(inst);
        set_value(*m, inst, {0, std::string(c.given)});
        EXPECT_EQ(get_text(*m, inst, 0), c.read_back);
        m->destruct(inst);
    }
}

TEST(Frei0rParams, GStreamersBareStringIsUnderstoodToo)
{
    // GStreamer's element hands a string changed during playback over as
    // the string itself, not its address.
    const Frei0rModule* m = load_module("kesrelief");
    ASSERT_TRUE(m);
    f0r_instance_t inst = m->construct(4, 4);
    ASSERT_TRUE(inst);
    for (const char* text : {"Bump", "RayBall", "emboss"}) {
        std::string copy = text; // its own storage, as GStreamer's
        m->set_param_value(inst, copy.data(), 0);
        EXPECT_STRCASEEQ(get_text(*m, inst, 0).c_str(), text);
    }
    // Text that names nothing, in either form, changes nothing, and no
    // bytes of it are followed as an address.
    for (const char* text : {"Nope", "", "2", "Much longer than any entry"}) {
        std::string copy = text;
        m->set_param_value(inst, copy.data(), 0);
    }
    for (const char* text : {static_cast<const char*>(nullptr), reinterpret_cast<const char*>(0x10),
                             reinterpret_cast<const char*>(~uintptr_t{0} - 4096)}) {
        m->set_param_value(inst, &text, 0);
    }
    EXPECT_EQ(get_text(*m, inst, 0), "Emboss");
    m->destruct(inst);
}

TEST(Frei0rParams, WhatMeansNothingIsIgnored)
{
    const Frei0rModule* m = load_module("keslenswarp");
    ASSERT_TRUE(m);
    f0r_param_info_t untouched{"x", 99, "y"};
    m->get_param_info(&untouched, 2);
    m->get_param_info(&untouched, -1);
    EXPECT_EQ(untouched.type, 99);

    f0r_instance_t inst = m->construct(4, 4);
    ASSERT_TRUE(inst);
    double v = 1.0;
    m->set_param_value(inst, &v, 2);
    m->set_param_value(inst, &v, -1);
    m->set_param_value(inst, nullptr, 0);
    m->set_param_value(nullptr, &v, 0);
    m->get_param_value(inst, &v, 7);
    m->get_param_value(nullptr, &v, 0);
    m->get_param_value(inst, nullptr, 0);
    EXPECT_DOUBLE_EQ(get_double(*m, inst, 0), 0.4);
    EXPECT_DOUBLE_EQ(get_double(*m, inst, 1), 0.0);
    uint32_t px = 0x11223344;
    m->update(inst, 0, nullptr, &px);
    m->update(inst, 0, &px, nullptr);
    m->update(nullptr, 0, &px, &px);
    EXPECT_EQ(px, 0x11223344u);
    m->destruct(inst);
    m->destruct(nullptr);

    // Sizes our host cannot describe (its coordinates are 16-bit) get no instance.
    EXPECT_EQ(m->construct(0, 10), nullptr);
    EXPECT_EQ(m->construct(10, 0), nullptr);
    EXPECT_EQ(m->construct(32768, 1), nullptr);
    EXPECT_EQ(m->construct(1, 0xFFFFFFFFu), nullptr);
}

} // namespace
} // namespace kes::test
