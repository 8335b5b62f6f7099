/*
 * Builds the Add New Title form: a text box, a label and the three position toggles inside a group
 * box, with Add and Cancel beside them and the logo and a message label below. AddTitleDialog
 * holds the logic. The form forwards edits, position choices and Add to it, and the logic answers
 * through setCaption, showText, showPosition, setAddEnabled and unload. Add goes through the
 * command runner and runs only if the form is still open then. Every close path ends in
 * closeEvent, which hides the form and schedules its deletion once.
 */
#include "ui/dialogs/frmaddurl.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/icons.h"

namespace popsweep {

// toggles is built in the initialiser list, so its three buttons already exist, parented to this
// dialog, when the grid places them.
frmaddurl::frmaddurl(RuleDialogPorts ports, MainRuleSelection& mainList, CommandRunner runner,
                     const QPixmap& logo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      toggles(this),
      run_(std::move(runner)) {
    setObjectName(QStringLiteral("frmaddurl"));
    setWindowIcon(ProgramIcon(true));

    frametitle = new QGroupBox(this);
    frametitle->setObjectName(QStringLiteral("frametitle"));
    Texto = new QLineEdit(frametitle);
    Texto->setObjectName(QStringLiteral("Texto"));
    lblPosition = new QLabel(frametitle);
    lblPosition->setObjectName(QStringLiteral("lblPosition"));
    auto* frameLayout = new QGridLayout(frametitle);
    // The text box and label span all three columns, so the three toggles share row 2 beneath
    // them.
    frameLayout->addWidget(Texto, 0, 0, 1, 3);
    frameLayout->addWidget(lblPosition, 1, 0, 1, 3);
    frameLayout->addWidget(toggles.chkStart, 2, 0);
    frameLayout->addWidget(toggles.chkMiddle, 2, 1);
    frameLayout->addWidget(toggles.chkEnd, 2, 2);

    Etiqueta = new QLabel(this);
    Etiqueta->setObjectName(QStringLiteral("Etiqueta"));
    Etiqueta->setWordWrap(true);
    imglogo = new QLabel(this);
    imglogo->setObjectName(QStringLiteral("imglogo"));
    imglogo->setPixmap(logo);
    // The fixed 40×40 box with scaled contents fits a logo of any size.
    imglogo->setFixedSize(40, 40);
    imglogo->setScaledContents(true);

    cmdAdd = new QPushButton(this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(frametitle, 1);
    top->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(imglogo);
    bottom->addWidget(Etiqueta, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // Load runs before the signals are connected, so anything it puts into the controls is not
    // sent back to the logic.
    logic_ = std::make_unique<AddTitleDialog>(ports, mainList, *this);
    logic_->Load();

    connect(Texto, &QLineEdit::textChanged, this,
            [this](const QString& text) { logic_->TextChanged(text.toStdString()); });
    toggles.onChosen([this](TextPosition position) { logic_->PositionChosen(position); });
    // The rule store may show a box: never in the middle of a scan cycle.
    connect(cmdAdd, &QPushButton::clicked, this,
            [this] { RunFor(run_, this, [this] { logic_->Add(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });

    // The toggles were made first; the keyboard starts in the text box.
    SetTabOrder({Texto, toggles.chkStart, toggles.chkMiddle, toggles.chkEnd, cmdAdd, cmdCancel});
    Texto->setFocus();
    Texto->setMinimumWidth(260);
    // The fixed size is taken from the size hint after the 260-pixel minimum is set, so the hint
    // includes that width.
    setFixedSize(sizeHint());
    CentreOnScreen(this);
}

frmaddurl::~frmaddurl() = default;

void frmaddurl::setCaption(const std::string& objectName, const std::string& text) {
    SetCaptionByName(this, objectName, text);
}

void frmaddurl::showText(const std::string& text) {
    // The blocker keeps text the logic sets from coming back as a TextChanged call; it unblocks
    // when it goes out of scope.
    const QSignalBlocker quiet(Texto);
    Texto->setText(QString::fromStdString(text));
}

void frmaddurl::showPosition(TextPosition position) { toggles.show(position); }

void frmaddurl::setAddEnabled(bool enabled) { cmdAdd->setEnabled(enabled); }

// unload, Esc (through reject) and Cancel all go through close(), so closeEvent is the one place
// the form ends.
void frmaddurl::unload() { close(); }

void frmaddurl::reject() { close(); }

// Every close is accepted. Only the first hides the form and queues deleteLater; later ones, such
// as unload called during a close, return early. deleteLater waits for the event loop, so a logic
// call that is still running can finish first.
void frmaddurl::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloading_) return;
    unloading_ = true;
    hide();
    deleteLater();
}

}  // namespace popsweep
