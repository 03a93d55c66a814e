#include "PageTabsAccessible.h"

#include "PageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <vector>

namespace {

// One shown tab: named by its caption, without the accelerator's ampersand.
class TPageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPageTabAccessible(QTabBar* bar, int index) : FBar(bar), FIndex(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    bool isValid() const override { return FBar && FIndex < FBar->count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(FBar);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state = parent()->state();
        state.selectable = true;
        state.selected = FIndex == FBar->currentIndex();
        state.focused = state.selected && FBar->hasFocus();
        state.disabled = !FBar->isTabEnabled(FIndex);
        return state;
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect tab = FBar->tabRect(FIndex);
        return {FBar->mapToGlobal(tab.topLeft()), tab.size()};
    }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        QString caption = FBar->tabText(FIndex);
        return caption.remove(QLatin1Char('&'));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction())
            FBar->setCurrentIndex(FIndex);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> FBar;
    int FIndex;
};

// The tab list of a page control: its children are the shown tabs only.
class TPageTabsAccessible : public QAccessibleWidget {
public:
    explicit TPageTabsAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TPageTabsAccessible() override {
        for (const QAccessible::Id id : std::as_const(FTabs))
            QAccessible::deleteAccessibleInterface(id);
    }
    TPageTabsAccessible(const TPageTabsAccessible&) = delete;
    TPageTabsAccessible& operator=(const TPageTabsAccessible&) = delete;

    int childCount() const override { return static_cast<int>(ShownTabs().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<int> shown = ShownTabs();
        if (index < 0 || index >= static_cast<int>(shown.size()))
            return nullptr;
        const int tab = shown[static_cast<size_t>(index)];
        if (const auto known = FTabs.constFind(tab); known != FTabs.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto* made = new TPageTabAccessible(Bar(), tab);
        FTabs.insert(tab, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<int> shown = ShownTabs();
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto known = FTabs.constFind(shown[i]);
            if (known != FTabs.constEnd() && QAccessible::accessibleInterface(*known) == child)
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    std::vector<int> ShownTabs() const {
        std::vector<int> shown;
        for (int i = 0; i < Bar()->count(); ++i)
            if (Bar()->isTabVisible(i))
                shown.push_back(i);
        return shown;
    }

    mutable QHash<int, QAccessible::Id> FTabs;
};

QAccessibleInterface* PageTabsFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QTabBar") || !object ||
        !dynamic_cast<TPageControl*>(object->parent()))
        return nullptr;
    return new TPageTabsAccessible(static_cast<QTabBar*>(object));
}

} // namespace

void InstallPageTabsAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(PageTabsFactory);
        return true;
    }();
    (void)installed;
}
