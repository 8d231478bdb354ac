#pragma once

#include <QIcon>

// The pictures of the toolbars and command buttons (public-domain Tango icons, 16 and 32 pixels).
enum class ToolbarIcon
{
    Drawees,
    Bills,
    GenerateFile,
    SendFiles,
    Reports,
    Settings,
    Exit,
    Include,
    Edit,
    Delete,
    Save,
    Cancel,
    ImportNfe,
};

namespace ToolbarIcons {

QIcon icon(ToolbarIcon which);

} // namespace ToolbarIcons
