// The panel of the effects that add nothing to it.
#include "frame/panel.h"

void effect_panel_draw(HDC, PF_ParamDef*[])
{
}
