#pragma once

class QComboBox;

// Makes the combo box editable, as QComboBox::setEditable(true) does, without building what a
// fresh window does not use yet: the drop-down list, which Qt then builds when it is first
// shown or asked for, and the completer, which is built when the combo box first gets the
// focus or a key. The completer is then Qt's own for an editable combo box: inline,
// case-insensitive, over the items.
void MakeEditable(QComboBox& combo);
