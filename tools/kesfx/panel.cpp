#include "tools/kesfx/panel.h"

#include "tools/kesfx/errors.h"

namespace kesfx {

bool draw_panel(EffectInstance&, kes::Image*)
{
    return false; // no drawing surface for the plug-ins' panels yet
}

int run_panel(const PanelRequest& rq)
{
    std::vector<PluginFile> plugins = find_plugins();
    EffectInstance effect(find_effect(plugins, rq.effect));
    effect.set(rq.settings);
    kes::Image image;
    if (!draw_panel(effect, &image))
        fail("this build of kesfx cannot draw panels yet");
    return kExitOk;
}

} // namespace kesfx
