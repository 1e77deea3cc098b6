#include "tests/windows/battery.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/host.h"

namespace kes::battery {

namespace {

const int32_t kWidth = 37, kHeight = 23, kFrames = 8, kStep = 3, kScale = 30, kPadding = 12;
// Render times: frame starts and times within frames, some even, some odd.
const int32_t kTimes[] = {0, 3, 7, 10, 14, 17, 21, 23};

// Frame i of the clip: a pattern that encodes position, a block that moves
// from frame to frame, and deterministic noise in some pixels, so that
// effects comparing frames and neighbours all have something to work on.
Image clip_frame(int32_t i)
{
    Image img = Image::make(kWidth, kHeight, kPadding);
    uint32_t noise = 12345u + 977u * static_cast<uint32_t>(i);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = img.px(x, y);
            p[0] = static_cast<uint8_t>(200 + x + y);
            p[1] = static_cast<uint8_t>(7 * x + 3 * i);
            p[2] = static_cast<uint8_t>(11 * y);
            p[3] = static_cast<uint8_t>((x ^ y) * 5 + 20 * i);
            if (x >= 4 * i && x < 4 * i + 6 && y >= 8 && y < 15) {
                p[1] = 250;
                p[2] = 240;
                p[3] = 30;
            }
            noise = noise * 1103515245u + 12345u;
            if ((noise >> 16) % 11 == 0)
                p[1 + (noise >> 8) % 3] = static_cast<uint8_t>(noise >> 24);
        }
    return img;
}

// One parameter value to set on top of the defaults.
struct Setting {
    int index = -1; // -1: defaults only
    double value = 0;
    std::string label;
};

std::string number(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::vector<Setting> settings_of(const std::vector<PF_ParamDef>& params)
{
    std::vector<Setting> out{{-1, 0, "defaults"}};
    for (size_t i = 2; i < params.size(); ++i) {
        const PF_ParamDef& p = params[i];
        std::string name = std::string(p.name) + "=";
        auto add = [&](double v) { out.push_back({static_cast<int>(i), v, name + number(v)}); };
        switch (p.param_type) {
        case PF_Param_POPUP:
            for (int32_t v = 1; v <= p.u.popup.num_choices; ++v)
                if (v != p.u.popup.default_value)
                    add(v);
            break;
        case PF_Param_CHECKBOX:
            add(p.u.checkbox.default_value ? 0 : 1);
            break;
        case PF_Param_SLIDER: {
            const PF_SliderDef& s = p.u.slider;
            add(s.valid_min);
            add(s.valid_max);
            add(s.valid_min + (static_cast<int64_t>(s.valid_max) - s.valid_min) * 37 / 100);
            break;
        }
        case PF_Param_FLOAT_SLIDER: {
            const PF_FloatSliderDef& s = p.u.fslider;
            add(s.valid_min);
            add(s.valid_max);
            add(s.valid_min + (static_cast<double>(s.valid_max) - s.valid_min) * 0.37);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

FrameSource clip()
{
    std::vector<Image> frames;
    for (int32_t i = 0; i < kFrames; ++i)
        frames.push_back(clip_frame(i));
    return frames_of(std::move(frames));
}

bool check(PF_Err err, const std::string& what, std::string* error)
{
    if (err == PF_Err_NONE)
        return true;
    *error = what + " returned " + std::to_string(err);
    return false;
}

} // namespace

bool render_all(PF_EntryPoint entry, std::vector<Rendered>* out, std::string* error)
{
    FrameSource frames = clip();
    std::vector<Setting> settings;
    {
        Host probe(entry);
        if (!check(probe.params_setup(), "parameter setup", error))
            return false;
        settings = settings_of(probe.params);
    }
    for (const Setting& setting : settings) {
        Host host(entry);
        host.set_source(frames);
        if (!check(host.start(), setting.label + ": setup", error))
            return false;
        if (setting.index >= 0)
            host.set_float(setting.index, setting.value);
        for (int32_t t : kTimes) {
            host.set_times(t, kFrames * kStep, kStep, kScale);
            Image output = Image::make(kWidth, kHeight, kPadding);
            std::fill(output.bytes.begin(), output.bytes.end(), 0x5a);
            std::string label = setting.label + " t=" + std::to_string(t);
            if (!check(host.render(output), label, error))
                return false;
            out->push_back({label, std::move(output)});
        }
        if (!check(host.finish(), setting.label + ": setdown", error))
            return false;
    }
    return true;
}

bool panel_setup(PF_EntryPoint entry, PanelSetup* setup, std::string* error)
{
    Host host(entry);
    if (!check(host.params_setup(), "parameter setup", error))
        return false;
    if (host.params.size() < 2) {
        *error = "no panel parameter";
        return false;
    }
    const PF_ParamDef& panel = host.params[1];
    const int16_t top = 3, left = 5;
    setup->update = {top, left, static_cast<int16_t>(top + panel.ui_height), static_cast<int16_t>(left + panel.ui_width)};
    return true;
}

bool draw_panel(PF_EntryPoint entry, const PanelSetup& setup, void* dc, std::string* error)
{
    Host host(entry);
    host.drawing_context = dc;
    return check(host.params_setup(), "parameter setup", error) && check(host.draw_panel(setup.update), "draw", error);
}

bool write_file(const std::string& path, const std::vector<Rendered>& rendered)
{
    std::ofstream f(path, std::ios::binary);
    for (const Rendered& r : rendered) {
        f << r.label << '\n' << r.output.width << ' ' << r.output.height << ' ' << r.output.rowbytes << '\n';
        f.write(reinterpret_cast<const char*>(r.output.bytes.data()), static_cast<std::streamsize>(r.output.bytes.size()));
    }
    return static_cast<bool>(f);
}

bool read_file(const std::string& path, std::vector<Rendered>* rendered)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    Rendered r;
    while (std::getline(f, r.label)) {
        std::string sizes;
        if (!std::getline(f, sizes))
            return false;
        std::istringstream s(sizes);
        if (!(s >> r.output.width >> r.output.height >> r.output.rowbytes) || r.output.height < 0 ||
            r.output.rowbytes < 4 * r.output.width)
            return false;
        r.output.bytes.resize(static_cast<size_t>(r.output.rowbytes) * r.output.height);
        if (!f.read(reinterpret_cast<char*>(r.output.bytes.data()), static_cast<std::streamsize>(r.output.bytes.size())))
            return false;
        rendered->push_back(r);
    }
    return true;
}

} // namespace kes::battery
