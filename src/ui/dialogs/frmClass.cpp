/*
 * Builds the class viewer form: a Windows/Classes toggle pair above two framed pages, each holding
 * a list and bold value rows, with Add, Delete, Refresh and Cancel below. The form only shows
 * things and passes clicks on. Each click goes to the ClassViewer it owns, which calls back
 * through the view methods to fill the lists, set the labels, enable the buttons and switch pages.
 * The viewer is created after every control it can reach exists. Load runs before the dialog is
 * centred. The Browsers page's count and class labels are reached only by object name, so none of
 * the view methods here change them.
 */
#include "ui/dialogs/frmClass.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace popsweep {

namespace {

// `name` may be null: AddValueRow passes null for its caption labels, and those keep an empty
// object name.
QLabel* Label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(name);
    return label;
}

// "Caption:" and its value on one row under a list.
void AddValueRow(QGridLayout* grid, int row, const QString& caption, QLabel* value) {
    // The caption is parented to the value's own parent so both live in the same frame. Column 0
    // holds captions and column 1 holds values; the caller stretches column 1, so values take the
    // spare width.
    grid->addWidget(Label(caption, nullptr, value->parentWidget()), row, 0);
    // Copies the value's current font, so only its weight changes and its family and size stay.
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    grid->addWidget(value, row, 1);
}

}  // namespace

// With CustomizeWindowHint, only the listed title and close hints are shown, so the tool window
// has no minimise or maximise button. WA_DeleteOnClose frees the dialog once it closes, and logic_
// with it through the unique_ptr.
frmClass::frmClass(WindowSystem& windows, RuntimeValues& runtime, const QPixmap& logo,
                   QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName("frmClass");
    setWindowTitle(tr("Class Options"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* image = Label(QString(), "imgOpciones", this);
    image->setPixmap(logo);
    left->addWidget(image);
    left->addStretch();
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* toggles = new QHBoxLayout;
    // Zero spacing makes the two toggles sit edge to edge like a tab strip.
    toggles->setSpacing(0);
    auto* opWC = new QPushButton(tr("Windows"), this);
    opWC->setObjectName("opWC");
    auto* opC = new QPushButton(tr("Classes"), this);
    opC->setObjectName("opC");
    // A button group is exclusive by default, so pressing one toggle releases the other.
    auto* group = new QButtonGroup(this);
    for (QPushButton* toggle : {opWC, opC}) {
        toggle->setCheckable(true);
        // Without auto-default, Enter goes to the default Add button instead of a focused toggle.
        toggle->setAutoDefault(false);
        group->addButton(toggle);
        toggles->addWidget(toggle);
    }
    // Windows starts down to match fraClass_ shown and fraBrowsers_ hidden, until Load or a click
    // calls showPage.
    opWC->setChecked(true);
    toggles->addStretch();
    right->addLayout(toggles);

    fraClass_ = new QFrame(this);
    fraClass_->setObjectName("fraClass");
    fraClass_->setFrameShape(QFrame::StyledPanel);
    auto* classPage = new QVBoxLayout(fraClass_);
    lstClass_ = new QListWidget(fraClass_);
    lstClass_->setObjectName("lstClass");
    classPage->addWidget(lstClass_);
    auto* classValues = new QGridLayout;
    lblClasses_ = Label("0", "lblClasses", fraClass_);
    // Shows ClassViewer::kNoClass until the logic reports a class.
    lblClassName_ = Label(ClassViewer::kNoClass, "lblClassName", fraClass_);
    AddValueRow(classValues, 0, tr("Total Window Classes:"), lblClasses_);
    AddValueRow(classValues, 1, tr("Current Class:"), lblClassName_);
    classValues->setColumnStretch(1, 1);
    classPage->addLayout(classValues);
    // A stretch factor of 1 gives the page the spare height; the browser page gets the same, but
    // only one of them is visible at a time.
    right->addWidget(fraClass_, 1);

    fraBrowsers_ = new QFrame(this);
    fraBrowsers_->setObjectName("fraBrowsers");
    fraBrowsers_->setFrameShape(QFrame::StyledPanel);
    auto* browserPage = new QVBoxLayout(fraBrowsers_);
    lstBrowsers_ = new QListWidget(fraBrowsers_);
    lstBrowsers_->setObjectName("lstBrowsers");
    browserPage->addWidget(lstBrowsers_);
    auto* hidden = new QListWidget(fraBrowsers_);
    hidden->setObjectName("List1");
    hidden->hide();
    auto* browserValues = new QGridLayout;
    AddValueRow(browserValues, 0, tr("Total Browser Classes:"),
                Label("0", "lblTotalB", fraBrowsers_));
    AddValueRow(browserValues, 1, tr("Current Class:"),
                Label(ClassViewer::kNoClass, "lblClassB", fraBrowsers_));
    browserValues->setColumnStretch(1, 1);
    browserPage->addLayout(browserValues);
    right->addWidget(fraBrowsers_, 1);
    fraBrowsers_->hide();

    auto* buttons = new QHBoxLayout;
    cmdAdd_ = new QPushButton(tr("&Add"), this);
    cmdAdd_->setObjectName("cmdAdd");
    cmdAdd_->setDefault(true);
    cmdDel_ = new QPushButton(tr("&Delete"), this);
    cmdDel_->setObjectName("cmdDel");
    auto* refresh = new QPushButton(tr("&Refresh"), this);
    refresh->setObjectName("cmdRefresh");
    auto* exit = new QPushButton(tr("&Cancel"), this);
    exit->setObjectName("cmdExit");
    for (QPushButton* button : {cmdAdd_, cmdDel_, refresh, exit}) buttons->addWidget(button);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    // The viewer receives *this as its view, so every widget its calls touch must already exist.
    logic_ = std::make_unique<ClassViewer>(windows, runtime, *this);
    connect(opWC, &QPushButton::clicked, this, [this] { logic_->WindowsPageClicked(); });
    connect(opC, &QPushButton::clicked, this, [this] { logic_->ClassesPageClicked(); });
    connect(lstClass_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { logic_->TitleClicked(lstClass_->row(item)); });
    connect(cmdAdd_, &QPushButton::clicked, this, [this] { logic_->Add(); });
    // currentRow() is -1 when no row is current, and that value reaches Delete unchanged.
    connect(cmdDel_, &QPushButton::clicked, this,
            [this] { logic_->Delete(lstBrowsers_->currentRow()); });
    connect(refresh, &QPushButton::clicked, this, [this] { logic_->Refresh(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // The size is fixed before centring because the move uses rect(). For example, a 1920×1040
    // work area has its centre at (960,520) and this rect's centre is (239,179), so the dialog
    // moves to (721,341).
    setFixedSize(480, 360);
    logic_->Load();
    // With no primary screen the dialog is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

frmClass::~frmClass() = default;

// Replaces the whole list. `count` is displayed exactly as given, not computed from `titles`.
void frmClass::showTitles(const std::vector<std::string>& titles, const std::string& count) {
    lstClass_->clear();
    for (const auto& title : titles) lstClass_->addItem(QString::fromStdString(title));
    lblClasses_->setText(QString::fromStdString(count));
}

void frmClass::showCurrentClass(const std::string& className) {
    lblClassName_->setText(QString::fromStdString(className));
}

// Replaces the list, so row numbers match the indexes Delete receives through currentRow().
void frmClass::showAddedClasses(const std::vector<std::string>& classes) {
    lstBrowsers_->clear();
    for (const auto& name : classes) lstBrowsers_->addItem(QString::fromStdString(name));
}

void frmClass::setAddEnabled(bool enabled) { cmdAdd_->setEnabled(enabled); }

void frmClass::setDeleteEnabled(bool enabled) { cmdDel_->setEnabled(enabled); }

// Windows shows the class frame and Classes shows the browser frame; any other value hides both.
void frmClass::showPage(ClassViewerPage page) {
    fraClass_->setVisible(page == ClassViewerPage::Windows);
    fraBrowsers_->setVisible(page == ClassViewerPage::Classes);
}

}  // namespace popsweep
