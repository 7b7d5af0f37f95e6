// The drop-down list of a priority row in the Properties dialog: the four priority texts, and
// the row's text in a field above them. The field is read-only but shows any text, so that a
// stored text outside the list is shown as it is; a click on it opens the list, as a click on
// the arrow does.
#pragma once

#include <QComboBox>

class PriorityList : public QComboBox {
public:
    explicit PriorityList(QWidget* parent);

    // Shows `text`, with the list's entry of that text selected (compared whole and
    // case-sensitive, as the device tuning compares it); a text outside the list selects no
    // entry, so the arrow keys and the open list start from the first one.
    void showText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
