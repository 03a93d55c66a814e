#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

// A group of radio buttons laid out in columns; ItemIndex is the checked one, -1 for none.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QStringList& items, int columns, QWidget* parent);

    int ItemIndex() const { return FButtons.checkedId(); }
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(FButtons.buttons().size()); }

private:
    QButtonGroup FButtons;
};
