/*
 * Builds the Search & Add a Window widgets and passes each user action to a SearchAddDialog, which
 * fills the widgets back through the SearchAddView methods. Button presses, the double click and
 * F5 go through run() and so through the CommandRunner passed in, which can hold a command back
 * and run it later. Selection, text, position and check changes call the logic directly. The
 * filling_ flag and the QSignalBlocker keep the view's own updates from being reported as user
 * input. Closing always ends in closeEvent, which unloads the logic once and schedules the
 * window's deletion.
 */
#include "ui/dialogs/frmtitulos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/icons.h"

namespace popsweep {

// The flags leave a title bar with only a system menu and a close button, and keep the window
// above other windows.
frmtitulos::frmtitulos(RuleDialogPorts ports, CommandRunner runner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      toggles(this),
      run_(std::move(runner)) {
    setObjectName(QStringLiteral("frmtitulos"));
    setWindowIcon(ProgramIcon(true));

    // Returns the pointer with its own type, so each widget is created and named in one
    // expression; setCaption finds widgets by these names.
    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    lblSelect = named(new QLabel(this), "lblSelect");
    lstsearch = named(new QListWidget(this), "lstsearch");
    lblmodify = named(new QLabel(this), "lblmodify");
    txtedit = named(new QLineEdit(this), "txtedit");
    lblPosition = named(new QLabel(this), "lblPosition");
    ChkClose = named(new QCheckBox(this), "ChkClose");
    cmdAdd = named(new QPushButton(this), "cmdAdd");
    // The other buttons give up auto-default below, so Enter always presses Add, even when another
    // button has the focus.
    cmdAdd->setDefault(true);
    cmdClose = named(new QPushButton(this), "cmdClose");
    cmdClose->setToolTip(QStringLiteral("Closes the selected Window"));
    cmdRefresh = named(new QPushButton(this), "cmdRefresh");
    cmdCancel = named(new QPushButton(this), "cmdCancel");
    for (QPushButton* button : {cmdClose, cmdRefresh, cmdCancel}) button->setAutoDefault(false);
    lstsearch->setMinimumSize(360, 150);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdAdd, cmdClose, cmdRefresh, cmdCancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* position = new QHBoxLayout;
    for (QPushButton* toggle : {toggles.chkStart, toggles.chkMiddle, toggles.chkEnd})
        position->addWidget(toggle);
    auto* layout = new QGridLayout(this);
    layout->addWidget(lblSelect, 0, 0);
    layout->addWidget(lstsearch, 1, 0);
    // The button column spans rows 1 to 5, beside the list, the edit box and the position row.
    layout->addLayout(buttons, 1, 1, 5, 1);
    layout->addWidget(lblmodify, 2, 0);
    layout->addWidget(txtedit, 3, 0);
    layout->addWidget(lblPosition, 4, 0);
    layout->addLayout(position, 5, 0);
    layout->addWidget(ChkClose, 6, 0, 1, 2);

    // Created only after every widget exists, because the view methods it calls touch all of them.
    logic_ = std::make_unique<SearchAddDialog>(ports, *this);

    connect(lstsearch, &QListWidget::itemSelectionChanged, this, [this] {
        // The list's own signals fire while showTitles or removeTitle change it; those are not
        // clicks.
        if (filling_) return;
        const auto selected = lstsearch->selectedItems();
        // An emptied selection is not reported; only the first selected row is.
        if (!selected.isEmpty()) logic_->SelectTitle(lstsearch->row(selected.front()));
    });
    connect(lstsearch, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = lstsearch->row(item);
        // The row is read now, while the item is still valid; the runner may run the command
        // later.
        run([this, row] { logic_->DoubleClickTitle(row); });
    });
    // Also fires on programmatic setText, which is why showText blocks this box's signals.
    connect(txtedit, &QLineEdit::textChanged, this,
            [this](const QString& text) { logic_->TextChanged(text.toStdString()); });
    toggles.onChosen([this](TextPosition p) { logic_->PositionChosen(p); });
    connect(ChkClose, &QCheckBox::clicked, this,
            [this](bool checked) { logic_->CloseOnAddClicked(checked); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { run([this] { logic_->Add(); }); });
    connect(cmdClose, &QPushButton::clicked, this,
            [this] { run([this] { logic_->CloseWindow(); }); });
    connect(cmdRefresh, &QPushButton::clicked, this,
            [this] { run([this] { logic_->Refresh(); }); });
    // Cancel goes through close(), so the logic is unloaded on the same path as the close button.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });
    // F5 alone, wherever the focus is; Shift, Ctrl or Alt with it is another key.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // WindowShortcut makes F5 work from any control in this dialog, but not from other windows.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, [this] { run([this] { logic_->Refresh(); }); });

    SetTabOrder({lstsearch, txtedit, toggles.chkStart, toggles.chkMiddle, toggles.chkEnd, ChkClose,
                 cmdAdd, cmdClose, cmdRefresh, cmdCancel});
    lstsearch->setFocus();

    // Loads last, when every connection exists, so all values the logic pushes are routed
    // correctly.
    logic_->Load();
    // Sized after Load, so the loaded captions decide the fixed size.
    setFixedSize(sizeHint());
    CentreOnScreen(this);
}

frmtitulos::~frmtitulos() = default;

void frmtitulos::setCaption(const std::string& objectName, const std::string& text) {
    SetCaptionByName(this, objectName, text);
}

void frmtitulos::showTitles(const std::vector<std::string>& titles) {
    // clear() emits itemSelectionChanged; the flag keeps that from reaching SelectTitle.
    filling_ = true;
    lstsearch->clear();
    for (const auto& title : titles) lstsearch->addItem(QString::fromStdString(title));
    filling_ = false;
}

void frmtitulos::removeTitle(int index) {
    filling_ = true;
    // takeItem hands the item over without deleting it, so it is deleted here. Clearing the
    // selection stops the neighbouring entry from showing as chosen.
    delete lstsearch->takeItem(index);
    lstsearch->clearSelection();
    filling_ = false;
}

void frmtitulos::showText(const std::string& text) {
    // Blocked, so that text the logic puts in the box is not sent back to it as an edit.
    const QSignalBlocker quiet(txtedit);
    txtedit->setText(QString::fromStdString(text));
}

void frmtitulos::showPosition(TextPosition position) { toggles.show(position); }

void frmtitulos::showCloseChecked(bool checked) { ChkClose->setChecked(checked); }

void frmtitulos::setAddEnabled(bool enabled) { cmdAdd->setEnabled(enabled); }

void frmtitulos::setCloseEnabled(bool enabled) { cmdClose->setEnabled(enabled); }

// On X11 a window's shadow is the compositing manager's to draw; the program
// has nothing to ask of it.

void frmtitulos::unload() { close(); }

// Esc and other rejections close the window the same way as Cancel, so the logic is always
// unloaded.
void frmtitulos::reject() { close(); }

void frmtitulos::closeEvent(QCloseEvent* event) {
    event->accept();
    // A second close before the deferred deletion would otherwise call Unload again.
    if (unloading_) return;
    unloading_ = true;
    logic_->Unload();
    hide();
    // deleteLater, because this object is still handling its own event.
    deleteLater();
}

}  // namespace popsweep
