#include "foundation/app/program_settings.h"

#include "foundation/app/neighbour_services.h"
#include "foundation/windows/system_helpers.h"

void LoadSettings() {
    LoadCompressorOptions(nullptr);
    LoadFontSettings();
    LoadCustomColors();
    QuickRenderLight.intensity = 0.0f;
    QuickRenderLight.red = QuickRenderLight.green = QuickRenderLight.blue = 0.7f;
}
