#pragma once

#include <QStringList>

class QQmlEngine;

namespace tavro {

/// Which of Qt Quick's renderers draws Tavro's windows.
///
/// Where OpenGL is itself a software rasteriser (Mesa's llvmpipe on a machine or virtual machine
/// without a graphics device, or an X server without direct rendering such as Xvfb), Qt Quick's
/// own software renderer starts the window in about half the time and draws each frame with less
/// work: llvmpipe compiles every shader with LLVM and clears and copies whole textures on the
/// processor. Where a graphics device can render, Qt's default stays.
namespace renderer_choice {

/// What the choice depends on, gathered from the environment and the display server.
struct DisplayFacts {
    /// The user named a renderer (QT_QUICK_BACKEND or QSG_RHI_BACKEND): theirs is kept.
    bool userChose = false;
    /// LIBGL_ALWAYS_SOFTWARE is set: Mesa renders on the processor whatever the hardware.
    bool openGlForcedToSoftware = false;
    /// The Qt platform ("xcb", "wayland", "offscreen", ...).
    QString platform;
    /// xcb: the X server's extensions among those that show it can render through a device
    /// ("DRI3", "DRI2" for Mesa's drivers, "NV-GLX" for NVIDIA's).
    QStringList directRenderingExtensions;
    /// A render device node exists (/dev/dri/renderD*, or NVIDIA's /dev/nvidia0).
    bool renderDevice = false;
};

/// True when Qt Quick's software renderer should draw: OpenGL would be a software rasteriser.
bool prefersSoftware(const DisplayFacts &facts);

/// The facts of this process and display; call once the QGuiApplication exists.
DisplayFacts probeDisplay();

/// Decides and selects the renderer for every window made from now on. Call after the
/// QGuiApplication is made and before the first window. Returns true when software was chosen.
bool apply();

/// True when the windows are drawn by Qt Quick's software renderer.
bool usesSoftware();

/// Points parts of the Material style at Tavro's own on this engine: the tool and round buttons
/// always (a flat tint in place of the style's ripple and focus disc); and, because the software
/// renderer cannot draw shader effects while the style draws the raised surfaces of buttons,
/// menus, dialogs and switches through one (their elevation shadow), under the software renderer
/// that effect too, as an equivalent it can draw.
void adaptStyle(QQmlEngine &engine);

} // namespace renderer_choice
} // namespace tavro
