#include "ui/qt_message_boxes.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

namespace popsweep {

namespace {

const char* iconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return "error";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Question: return "question";
    case MessageIcon::Information: return "information";
    case MessageIcon::None: return "none";
    }
    return "?";
}

// The texts keep the CR LF line breaks of their file format; a box shows LF.
QString boxText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

QtMessageBoxes::QtMessageBoxes(QWidget* parent)
    : parent_(parent),
      logPath_(qEnvironmentVariable("POPSWEEP_MESSAGE_LOG")),
      answerYes_(qEnvironmentVariable("POPSWEEP_MESSAGE_ANSWER").compare("yes", Qt::CaseInsensitive) == 0) {}

MessageAnswer QtMessageBoxes::record(const MessageRequest& request) const {
    QFile log(logPath_);
    if (log.open(QIODevice::Append)) {
        QString line = QString::fromLatin1(iconName(request.icon)) + QLatin1Char('\t') +
                       QString::fromStdString(request.title) + QLatin1Char('\t') +
                       boxText(request.text).replace(QLatin1Char('\n'), QLatin1String("\\n")) +
                       QLatin1Char('\n');
        log.write(line.toUtf8());
    }
    if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answerYes_ ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer QtMessageBoxes::show(const MessageRequest& request) {
    if (!logPath_.isEmpty()) return record(request);

    QMessageBox::Icon icon = QMessageBox::Critical;
    switch (request.icon) {
    case MessageIcon::Error: icon = QMessageBox::Critical; break;
    case MessageIcon::Warning: icon = QMessageBox::Warning; break;
    case MessageIcon::Question: icon = QMessageBox::Question; break;
    case MessageIcon::Information: icon = QMessageBox::Information; break;
    case MessageIcon::None: icon = QMessageBox::NoIcon; break;
    }
    const auto buttons = request.buttons == MessageButtons::YesNo
                             ? QMessageBox::Yes | QMessageBox::No
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    // Over the modal window that asks (the news window, say) when one is up,
    // rather than over the main window behind it, which may be hidden in the tray.
    QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent_;
    QMessageBox box(icon, QString::fromStdString(request.title), boxText(request.text), buttons,
                    over);
    box.setTextFormat(Qt::PlainText);
    // A long text (the about box) gets room for its lines, instead of the
    // narrow column a message box keeps to otherwise.
    if (box.text().count('\n') > 5) {
        box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 32em; }"));
    }
    const int answer = box.exec();
    if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace popsweep
