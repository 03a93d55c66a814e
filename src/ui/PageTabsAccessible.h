#pragma once

// Makes a screen reader see only the shown tabs of a TPageControl: Qt's own tab list offers
// every tab, a hidden one as showing. Installed once, before the first control is asked for.
void InstallPageTabsAccessible();
