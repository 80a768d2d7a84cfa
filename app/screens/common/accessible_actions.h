#pragma once

namespace tavro {

/// Makes every Qt Quick Controls button, menu item and list row answer a screen reader's Press
/// (and a checkable one its Toggle) as a click does, a combo box's Press open its list, and a
/// slider or scroll bar move by its step on Increase and Decrease, reporting its real range.
///
/// Call once, before the first window is made; it lasts for the process. It works on the main
/// thread, when an assistive tool first asks about an item, and changes nothing without one.
void installAccessibleActions();

} // namespace tavro
