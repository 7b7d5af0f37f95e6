#include "player/priority_list.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "player/player_settings.h"

PriorityList::PriorityList(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->setCursor(Qt::ArrowCursor);
    lineEdit()->installEventFilter(this);
    for (const char* text : priorityTexts) addItem(QString::fromUtf8(text));
}

void PriorityList::showText(const QString& text) {
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
}

bool PriorityList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
        // Pressed as on the arrow: the list then also stays open when the button comes up
        // over it, instead of taking the entry under the pointer at once.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        QPoint arrow = style()
                           ->subControlRect(QStyle::CC_ComboBox, &option,
                                            QStyle::SC_ComboBoxArrow, this)
                           .center();
        auto* press = static_cast<QMouseEvent*>(event);
        QMouseEvent atArrow(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow), press->button(),
                            press->buttons(), press->modifiers());
        mousePressEvent(&atArrow);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
