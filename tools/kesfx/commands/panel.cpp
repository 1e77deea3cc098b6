#include "tools/kesfx/commands/panel.h"

#include "tools/kesfx/media/output.h"
#include "tools/kesfx/pictures/panel_image.h"
#include "tools/kesfx/plugins/effect_instance.h"
#include "tools/kesfx/support/errors.h"

namespace kesfx {

int run_panel(const PanelRequest& rq)
{
    std::vector<PluginFile> plugins = find_plugins();
    EffectInstance effect(find_effect(plugins, rq.effect));
    effect.set(rq.settings);
    kes::Image image;
    if (!draw_panel(effect, &image))
        fail(title(effect.plugin()) + " has no panel");
    write_image(rq.output, image, rq.force);
    effect.finish();
    return kExitOk;
}

} // namespace kesfx
