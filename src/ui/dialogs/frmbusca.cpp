#include "ui/dialogs/frmbusca.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/icons.h"

namespace popsweep {

frmbusca::frmbusca(RuleDialogPorts ports, MainRuleSelection& mainList, CommandRunner runner,
                   const QPixmap& logo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      run_(std::move(runner)) {
    setObjectName(QStringLiteral("frmbusca"));
    // The icon of the Search & Add a Window dialog, which is the program's.
    setWindowIcon(ProgramIcon(true));

    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    frametitle = named(new QGroupBox(this), "frametitle");
    txtbusca = named(new QLineEdit(frametitle), "txtbusca");
    (new QVBoxLayout(frametitle))->addWidget(txtbusca);
    cmdSearch = named(new QPushButton(this), "cmdSearch");
    cmdSearch->setDefault(true);
    cmdCancel = named(new QPushButton(this), "cmdCancel");
    frasearch = named(new QGroupBox(this), "frasearch");
    lstfinded = named(new QListWidget(frasearch), "lstfinded");
    lstfinded->setMinimumSize(260, 140);
    // The duplicate check adds an entry at a time, thousands of them.
    lstfinded->setUniformItemSizes(true);
    (new QVBoxLayout(frasearch))->addWidget(lstfinded);
    cmdGo = named(new QPushButton(this), "cmdGo");
    cmdDuplicated = named(new QPushButton(this), "cmdDuplicated");
    for (QPushButton* button : {cmdCancel, cmdGo, cmdDuplicated}) button->setAutoDefault(false);
    lblstat = named(new QLabel(this), "lblstat");
    lblstat->setAlignment(Qt::AlignCenter);
    QFont bold = lblstat->font();
    bold.setBold(true);
    lblstat->setFont(bold);
    imglogozavere = named(new QLabel(this), "imglogozavere");
    imglogozavere->setPixmap(logo);
    imglogozavere->setFixedSize(40, 40);
    imglogozavere->setScaledContents(true);
    imglogozavere->setAlignment(Qt::AlignCenter);

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {cmdSearch, cmdCancel, cmdGo, cmdDuplicated})
        side->addWidget(button);
    side->addStretch();
    side->addWidget(lblstat);
    side->addWidget(imglogozavere, 0, Qt::AlignHCenter);
    auto* left = new QVBoxLayout;
    left->addWidget(frametitle);
    left->addWidget(frasearch, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    logic_ = std::make_unique<SearchRuleDialog>(ports, mainList, pump_, *this);
    logic_->Load();

    connect(txtbusca, &QLineEdit::textChanged, this,
            [this](const QString& text) { logic_->SearchTextChanged(text.toStdString()); });
    connect(cmdSearch, &QPushButton::clicked, this, [this] { run([this] { logic_->Search(); }); });
    // A click, or the arrow keys: either chooses a found entry.
    connect(lstfinded, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = lstfinded->selectedItems();
        if (!selected.isEmpty()) logic_->ClickFound(lstfinded->row(selected.front()));
    });
    connect(lstfinded, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { logic_->DoubleClickFound(lstfinded->row(item)); });
    connect(cmdGo, &QPushButton::clicked, this, [this] { logic_->Go(); });
    connect(cmdDuplicated, &QPushButton::clicked, this,
            [this] { run([this] { checkDuplicates(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });

    lblstat->setMinimumWidth(cmdDuplicated->sizeHint().width());
    setFixedSize(sizeHint());
    CentreOnScreen(this);
}

frmbusca::~frmbusca() = default;

void frmbusca::checkDuplicates() {
    checkRunning_ = true;
    logic_->CheckDuplicates();
    checkRunning_ = false;
    // Closed while its question was up or the check ran: the form waited for
    // the check to let go of it.
    if (logic_->unloaded()) deleteLater();
}

void frmbusca::setCaption(const std::string& objectName, const std::string& text) {
    SetCaptionByName(this, objectName, text);
}

void frmbusca::setSearchEnabled(bool enabled) { cmdSearch->setEnabled(enabled); }

void frmbusca::setGoEnabled(bool enabled) { cmdGo->setEnabled(enabled); }

void frmbusca::setDuplicatedEnabled(bool enabled) { cmdDuplicated->setEnabled(enabled); }

void frmbusca::clearFound() { lstfinded->clear(); }

void frmbusca::appendFound(const std::string& entry, int times) {
    // The entry ends with the tab that ended the rule's text; the list shows the text.
    QString text = QString::fromStdString(entry);
    if (text.endsWith(QLatin1Char('\t'))) text.chop(1);
    for (int i = 0; i < times; ++i) lstfinded->addItem(text);
}

void frmbusca::showProgress(const std::string& text) {
    lblstat->setText(QString::fromStdString(text));
}

void frmbusca::showBusy(bool busy) {
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void frmbusca::unload() { close(); }

void frmbusca::reject() { close(); }

void frmbusca::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloading_) return;
    unloading_ = true;
    logic_->Unload();
    hide();
    // A running duplicate check still holds the form: it lets go when it sees
    // the dialog closed, at its next turn of the event loop.
    if (!checkRunning_) deleteLater();
}

}  // namespace popsweep
