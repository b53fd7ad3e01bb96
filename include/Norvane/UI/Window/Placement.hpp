#pragma once
// Where the program's windows appear: wholly inside the work area (the screen without
// its panels) of the screen that holds the tray icon, window-manager frame included.
//
// A window manager adds its frame only after a window is mapped, so a window placed
// from its own size alone ends a title bar's height below the work area. The keeper
// places each top-level window again once its frame is known, during a short settling
// time after every show; after that the person may move it wherever they like.

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace UI::Placement {

/// Tells where the tray icon lies on the desktop (an empty rectangle while unknown).
void SetTrayLocator(std::function<QRect()> locator);

/// The work area of the screen that holds the tray icon; of the primary screen when
/// the icon's place is unknown. Empty without any screen.
QRect WorkArea();

/// Keeps `window`, frame included, in the bottom-right corner of the work area: now,
/// and again whenever it is shown (its frame may change).
void AtCorner(QWidget* window);

/// Installs the keeper on the application (once; later calls do nothing): every
/// top-level window of the program is placed inside the work area when it shows.
void KeepInsideWorkArea();

/// Where a frame of `frame` size goes so that its bottom-right corner meets `area`'s
/// (its top-left stays inside `area` when it is larger).
QPoint Corner(const QSize& frame, const QRect& area);
/// The top-left corner nearest to `frame`'s own that puts it wholly inside `area`
/// (top-left of `area` when it is larger).
QPoint Inside(const QRect& frame, const QRect& area);

}  // namespace UI::Placement
