#include "PageControl.h"

#include "PageTabsAccessible.h"

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    InstallPageTabsAccessible();
    connect(this, &QTabWidget::currentChanged, this, &TPageControl::KeepOffHiddenPages);
}

void TPageControl::HidePage(QWidget* page) {
    const int index = indexOf(page);
    if (index < 0)
        return;
    setTabVisible(index, false);
    // Keyboard and wheel skip disabled tabs on their own; a hidden one they would still reach.
    setTabEnabled(index, false);
    KeepOffHiddenPages(currentIndex());
}

void TPageControl::KeepOffHiddenPages(int index) {
    if (index < 0)
        return;
    if (isTabVisible(index)) {
        FLastShown = widget(index);
        return;
    }
    const int last = FLastShown ? indexOf(FLastShown) : -1;
    const int fallback = last >= 0 && isTabVisible(last) ? last : FirstShownIndex();
    if (fallback >= 0)
        setCurrentIndex(fallback);
}

int TPageControl::FirstShownIndex() const {
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i))
            return i;
    }
    return -1;
}
