/*
 * Builds the Options window: a header, four checkable page toggles above a stack of page widgets
 * from OptionsPageWidget::Create, a save-error line, and Close Without Saving and Save buttons.
 * OptionsDialog holds the logic. Page signals and buttons reach it with the control's object name,
 * and it drives the form through view methods that find controls by name across all the pages.
 * Open runs only after every toggle and page exists. Esc and the close box lead to no saving.
 */
#include "ui/dialogs/frmoptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/dialogs/options_pages.h"

namespace popsweep {

namespace {

// The pages in the order the toggles and the stack are built, so a page's stack index equals its
// IndexOf slot.
constexpr std::array<OptionsPage, 4> kPages = {OptionsPage::General, OptionsPage::More,
                                               OptionsPage::Others, OptionsPage::Graphics};

// Subtracts one from the page's enum value, so a page whose value is 1 uses slot 0. toggles_,
// pages_ and captions are all indexed by this slot.
std::size_t IndexOf(OptionsPage page) { return static_cast<std::size_t>(page) - 1; }

}  // namespace

// A non-modal tool window that stays on top and is deleted when it closes.
frmoptions::frmoptions(OptionsDialogContext context, const QIcon& icon, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName("frmoptions");
    setWindowTitle(tr("Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* imagen = new QLabel(this);
    imagen->setObjectName("Imagen");
    imagen->setPixmap(icon.pixmap(32, 32));
    header->addWidget(imagen);
    auto* title = new QLabel(tr("Options"), this);
    title->setObjectName("lblOptions");
    QFont bold = title->font();
    bold.setBold(true);
    // The title is bold and 1.3 times the default point size; a 10-point font becomes 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(0);
    auto* group = new QButtonGroup(this);
    frames_ = new QStackedWidget(this);
    const std::array<QString, 4> captions = {tr("General"), tr("More..."), tr("Others..."),
                                             tr("Graphics")};
    // The toggles first, then the pages: the order the Tab key follows.
    for (OptionsPage which : kPages) {
        // Captions are taken by slot, so their order must follow the enum order.
        const std::size_t i = IndexOf(which);
        auto* toggle = new QPushButton(captions[i], this);
        // The object name is "op" plus the slot plus one: slot 0 gives "op1". applyCaptions and
        // caption find the toggles by these names.
        toggle->setObjectName(QStringLiteral("op%1").arg(i + 1));
        toggle->setCheckable(true);
        toggle->setAutoDefault(false);
        group->addButton(toggle);
        toggles->addWidget(toggle);
        toggles_[i] = toggle;
        // logic_ is created later in the constructor, but clicks can only arrive after the
        // constructor returns.
        connect(toggle, &QPushButton::clicked, this, [this, which] { logic_->PageClicked(which); });
    }
    for (OptionsPage which : kPages) {
        OptionsPageWidget* page = OptionsPageWidget::Create(which, frames_);
        pages_[IndexOf(which)] = page;
        frames_->addWidget(page);
        connect(page, &OptionsPageWidget::checkClicked, this,
                [this](const QString& name, bool checked) {
                    logic_->CheckClicked(name.toStdString(), checked);
                });
        connect(page, &OptionsPageWidget::textEdited, this,
                [this](const QString& name, const QString& text) {
                    logic_->TextChanged(name.toStdString(), text.toStdString());
                });
        connect(page, &OptionsPageWidget::closeModeClicked, this,
                [this](bool andMode) { logic_->CloseModeClicked(andMode); });
        // Each name is compared in turn, and names that match none of these are ignored.
        connect(page, &OptionsPageWidget::buttonClicked, this, [this](const QString& name) {
            if (name == "cmddefault") logic_->DefaultSizes();
            if (name == "cmddefaulttime") logic_->DefaultTime();
            if (name == "cmddefaultsound") logic_->DefaultSound();
            if (name == "cmdDefaultStartUp") logic_->DefaultStartUp();
            if (name == "cmdplay") logic_->Play();
        });
    }
    layout->addLayout(toggles);
    layout->addWidget(frames_, 1);

    lblSaveError_ = new QLabel(this);
    lblSaveError_->setObjectName("lblSaveError");
    lblSaveError_->setWordWrap(true);
    // Dark red text, hidden until setSaveError receives non-empty text.
    lblSaveError_->setStyleSheet("color: #8b0000;");
    lblSaveError_->hide();
    layout->addWidget(lblSaveError_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* exit = new QPushButton(tr("Close &Without Saving"), this);
    exit->setObjectName("cmdExit");
    exit->setAutoDefault(false);
    // "&&" shows a literal ampersand, and "&C" gives the Alt+C shortcut.
    auto* save = new QPushButton(tr("Save Settings && &Close"), this);
    save->setObjectName("cmdSave");
    save->setAutoDefault(false);
    buttons->addWidget(exit);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(exit, &QPushButton::clicked, this, [this] { logic_->CloseWithoutSaving(); });
    connect(save, &QPushButton::clicked, this, [this] { logic_->Save(); });

    setFixedSize(460, 430);
    // The logic is created only after every page and toggle exists, because Open can call any view
    // method.
    logic_ = std::make_unique<OptionsDialog>(std::move(context), *this);
    logic_->Open();
    // The keyboard starts on the page toggle that is down.
    toggles_[0]->setFocus(Qt::OtherFocusReason);

    // Uses the parent's screen when there is a parent with a screen, and otherwise the primary
    // screen. With no screen at all, the window is not moved.
    if (const QScreen* screen =
            parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

frmoptions::~frmoptions() = default;

OptionsPageWidget* frmoptions::page(OptionsPage which) const { return pages_[IndexOf(which)]; }

QPushButton* frmoptions::pageToggle(OptionsPage which) const { return toggles_[IndexOf(which)]; }

// "frmoptions" sets the window title. Any other name is looked up first as a button and then as a
// label; findChild searches the pages too. Names that match nothing are skipped.
void frmoptions::applyCaptions(const std::vector<std::pair<std::string, std::string>>& captions) {
    for (const auto& [name, text] : captions) {
        const QString caption = QString::fromStdString(text);
        if (name == "frmoptions") {
            setWindowTitle(caption);
        } else if (auto* button = findChild<QAbstractButton*>(QString::fromStdString(name))) {
            button->setText(caption);
        } else if (auto* label = findChild<QLabel*>(QString::fromStdString(name))) {
            label->setText(caption);
        }
    }
}

// Uses the same lookup order as applyCaptions and returns an empty string when nothing matches.
std::string frmoptions::caption(const std::string& objectName) const {
    const QString name = QString::fromStdString(objectName);
    if (objectName == "frmoptions") return windowTitle().toStdString();
    if (auto* button = findChild<QAbstractButton*>(name)) return button->text().toStdString();
    if (auto* label = findChild<QLabel*>(name)) return label->text().toStdString();
    return {};
}

// Each page is asked in turn and the loop stops at the first one that reports owning the control.
// If no page claims it, nothing changes.
void frmoptions::setChecked(std::string_view control, bool checked) {
    for (OptionsPageWidget* page : pages_)
        if (page->setChecked(control, checked)) return;
}

void frmoptions::setText(std::string_view control, const std::string& text) {
    for (OptionsPageWidget* page : pages_)
        if (page->setText(control, QString::fromStdString(text))) return;
}

void frmoptions::setEnabled(std::string_view control, bool enabled) {
    for (OptionsPageWidget* page : pages_)
        if (page->setEnabled(control, enabled)) return;
}

void frmoptions::showPage(OptionsPage which) {
    // Checking a toggle in the exclusive group releases the others. setChecked does not emit
    // clicked, so PageClicked is not called again.
    toggles_[IndexOf(which)]->setChecked(true);
    frames_->setCurrentWidget(pages_[IndexOf(which)]);
}

void frmoptions::setPageAvailable(OptionsPage which, bool available) {
    // Only the toggle is disabled; showPage can still bring the page forward.
    toggles_[IndexOf(which)]->setEnabled(available);
}

void frmoptions::setTimeWarning(const std::string& text) {
    // Expects a QLabel named lblaviso among the pages. Empty text hides it.
    auto* warning = findChild<QLabel*>("lblaviso");
    warning->setText(QString::fromStdString(text));
    warning->setVisible(!text.empty());
}

void frmoptions::setSaveError(const std::string& text) {
    lblSaveError_->setText(QString::fromStdString(text));
    lblSaveError_->setVisible(!text.empty());
}

void frmoptions::selectTimeBox() {
    // Expects a QLineEdit named txttime. Focusing it and selecting all its text lets the user type
    // over the value.
    auto* box = findChild<QLineEdit*>("txttime");
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

// close() reaches closeEvent, which accepts the event, and WA_DeleteOnClose then deletes the form.
void frmoptions::closeDialog() { close(); }

// Esc is routed through the logic instead of QDialog's own reject.
void frmoptions::reject() {
    // Esc: Close Without Saving.
    logic_->CloseWithoutSaving();
}

// Accepting here lets WA_DeleteOnClose delete the form once the close completes.
void frmoptions::closeEvent(QCloseEvent* event) {
    // The close box is Close Without Saving too: nothing is asked or written.
    // (QDialog's own handling would reject() again.)
    event->accept();
}

}  // namespace popsweep
