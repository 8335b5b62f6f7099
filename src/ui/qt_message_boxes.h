// Message boxes shown with QMessageBox.
//
// For tests of the real program, POPSWEEP_MESSAGE_LOG names a file to which
// every box is appended (icon, title and text on one line) instead of being
// shown; POPSWEEP_MESSAGE_ANSWER ("yes" or "no", default "no") is the answer.
#pragma once

#include <QString>

#include "ports/message_box.h"

class QWidget;

namespace popsweep {

class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { parent_ = parent; }
    MessageAnswer show(const MessageRequest& request) override;

private:
    MessageAnswer record(const MessageRequest& request) const;

    QWidget* parent_;
    QString logPath_;
    bool answerYes_ = false;
};

}  // namespace popsweep
