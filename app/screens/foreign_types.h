#pragma once

#include "services/library/display_settings_service.h"

#include <QQmlEngine>

namespace tavro {

// The core links no QML; these make its types known to QML from here.

struct DisplaySettingsForeign {
    Q_GADGET
    QML_FOREIGN(tavro::DisplaySettingsService)
    QML_NAMED_ELEMENT(DisplaySettings)
    QML_UNCREATABLE("The one display-settings service comes from App.displaySettings.")
};

struct ReadingStyleForeign {
    Q_GADGET
    QML_FOREIGN(tavro::ReadingStyle)
    QML_VALUE_TYPE(readingStyle)
};

} // namespace tavro
