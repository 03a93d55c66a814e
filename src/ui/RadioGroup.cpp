#include "RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(parent), FButtons(this) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    const int rows = static_cast<int>((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        // Items fill the first column from top to bottom, then the next.
        grid->addWidget(button, i % rows, i / rows);
        FButtons.addButton(button, i);
    }
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = FButtons.button(index)) {
        button->setChecked(true);
        return;
    }
    FButtons.setExclusive(false);
    for (QAbstractButton* button : FButtons.buttons())
        button->setChecked(false);
    FButtons.setExclusive(true);
}
