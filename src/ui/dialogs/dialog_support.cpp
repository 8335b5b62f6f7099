/*
 * Small helpers for the dialogs: three exclusive toggle buttons that stand for a text position,
 * setting a caption by object name, chaining tab order, and centring a window on its screen.
 */
#include "ui/dialogs/dialog_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace popsweep {

PositionToggles::PositionToggles(QWidget* parent)
    : chkStart(new QPushButton(QStringLiteral("&Start"), parent)),
      chkMiddle(new QPushButton(QStringLiteral("&Middle"), parent)),
      chkEnd(new QPushButton(QStringLiteral("&End"), parent)),
      group_(new QButtonGroup(parent)) {
    chkStart->setObjectName(QStringLiteral("chkStart"));
    chkMiddle->setObjectName(QStringLiteral("chkMiddle"));
    chkEnd->setObjectName(QStringLiteral("chkEnd"));
    // Button ids are 0, 1 and 2 for Start, Middle and End; show() and onChosen() map positions to
    // and from these ids, with Middle as the fallback.
    int id = 0;
    for (QPushButton* toggle : {chkStart, chkMiddle, chkEnd}) {
        toggle->setCheckable(true);
        toggle->setAutoDefault(false);
        group_->addButton(toggle, id++);
    }
    group_->setExclusive(true);
    // Middle starts checked, so the group holds a choice before show() is first called.
    chkMiddle->setChecked(true);
}

void PositionToggles::show(TextPosition position) {
    QPushButton* toggle = position == TextPosition::Start ? chkStart
                          : position == TextPosition::End ? chkEnd
                                                          : chkMiddle;
    toggle->setChecked(true);
}

void PositionToggles::onChosen(std::function<void(TextPosition)> chosen) {
    // idClicked fires on clicks, not on setChecked, so a position set through show() does not call
    // chosen.
    QObject::connect(group_, &QButtonGroup::idClicked, group_, [chosen](int id) {
        chosen(id == 0 ? TextPosition::Start : id == 2 ? TextPosition::End : TextPosition::Middle);
    });
}

void SetCaptionByName(QWidget* root, const std::string& objectName, const std::string& text) {
    const QString name = QString::fromStdString(objectName);
    const QString caption = QString::fromStdString(text);
    // A root of that name gets a window title; otherwise a button, then a label, then a group box
    // of that name gets the text, and a name matching none of them changes nothing.
    if (root->objectName() == name) {
        root->setWindowTitle(caption);
    } else if (auto* button = root->findChild<QAbstractButton*>(name)) {
        button->setText(caption);
    } else if (auto* label = root->findChild<QLabel*>(name)) {
        label->setText(caption);
    } else if (auto* frame = root->findChild<QGroupBox*>(name)) {
        frame->setTitle(caption);
    }
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        // Each control follows the one before it: a, b, c give a then b, and b then c; fewer than
        // two controls set nothing.
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame, title bar included, is centred rather than the client area, and the window moves
    // by the frame's top-left corner.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace popsweep
