#pragma once

#include <QPointer>
#include <QTabWidget>

// A page control whose hidden pages can never become the active page: not by a click, the
// keyboard (Ctrl+Tab), the mouse wheel nor a program's setCurrentIndex.
class TPageControl : public QTabWidget {
public:
    explicit TPageControl(QWidget* parent);

    // Hides the page's tab; while the page is active, the first shown page takes its place.
    void HidePage(QWidget* page);

private:
    void KeepOffHiddenPages(int index);
    int FirstShownIndex() const;

    QPointer<QWidget> FLastShown;
};
